#!/usr/bin/env bash
# The check window: arbolens on the recorded Swing window, "Refresh Tree",
# "Panels > Check Accessibility" with nothing selected (every window), then
# a screenshot of the findings under the two windows, the tree with its
# status bar.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"
. "$here/../lib/demo-part.sh"

halvane_demo_stage check-window arbolens.exe
echo "== arbolens checking the recorded Swing window"
halvane_demo_on_sample_app 120 '
    driver="$HALVANE_BUILD_DIR/tests/arbolens_driver.exe"
    HALVANE_ARBOLENS_SETTINGS="Software\\Halvane\\arbolens-demo" "$HALVANE_WINE_LOADER" ./arbolens.exe \
        </dev/null >/dev/null 2>&1 &
    inspector=$!
    "$HALVANE_WINE_LOADER" "$driver" wait place "$HALVANE_DEMO_MAIN_PLACE" refresh command 10203 \
        place-check 40,620,1540,370 </dev/null
    sleep 1
    import -window root "$DEMO_DIR/check-window.png"
    echo "== screenshot: $DEMO_DIR/check-window.png"
    "$HALVANE_WINE_LOADER" "$driver" exit </dev/null >/dev/null 2>&1 || true
    wait "$inspector" || true
'

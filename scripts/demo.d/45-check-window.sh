#!/usr/bin/env bash
# The check window: arbolens on two Swing windows with accessibility defects
# planted (the recorded Swing window itself has nothing to find), "Refresh
# Tree", "Panels > Check Accessibility" with nothing selected (every window),
# then a screenshot of the findings under the windows, the tree with its
# status bar at their right.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"
. "$here/../lib/demo-part.sh"

halvane_demo_stage check-window arbolens.exe "$HALVANE_BUILD_DIR/sim/fixtures/swing-planted.json"
echo "== arbolens checking two Swing windows with defects planted"
halvane_demo_on_sample_app 120 '
    driver="$HALVANE_BUILD_DIR/tests/arbolens_driver.exe"
    HALVANE_ARBOLENS_SETTINGS="Software\\Halvane\\arbolens-demo" "$HALVANE_WINE_LOADER" ./arbolens.exe \
        </dev/null >/dev/null 2>&1 &
    inspector=$!
    "$HALVANE_WINE_LOADER" "$driver" wait place 1250,20,340,560 refresh command 10203 \
        place-check 20,600,1570,390 </dev/null
    sleep 1
    import -window root "$DEMO_DIR/check-window.png"
    echo "== screenshot: $DEMO_DIR/check-window.png"
    "$HALVANE_WINE_LOADER" "$driver" exit </dev/null >/dev/null 2>&1 || true
    wait "$inspector" || true
'

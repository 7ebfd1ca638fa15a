#!/usr/bin/env bash
# Finding components: arbolens on the recorded Swing window (served by the
# bridge simulator, shown by the sample application), "Refresh Tree", the
# table selected: the red outline shows where it is on screen. Saves a
# screenshot under the build.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"
. "$here/../lib/demo-part.sh"

halvane_demo_stage outline arbolens.exe
echo "== arbolens outlines the selected component of the recorded Swing window"
halvane_demo_on_sample_app 120 '
    driver="$HALVANE_BUILD_DIR/tests/arbolens_driver.exe"
    "$HALVANE_WINE_LOADER" ./arbolens.exe </dev/null >/dev/null 2>&1 &
    inspector=$!
    "$HALVANE_WINE_LOADER" "$driver" wait place "$HALVANE_DEMO_MAIN_PLACE" </dev/null
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/tests/track_demo_drive.exe" "Planets [table]" </dev/null | tr -d "\r" |
        sed "s/^/   /"
    sleep 1
    import -window root "$DEMO_DIR/outline.png"
    echo "== screenshot: $DEMO_DIR/outline.png"
    "$HALVANE_WINE_LOADER" "$driver" exit </dev/null >/dev/null 2>&1 || true
    wait "$inspector" || true
'

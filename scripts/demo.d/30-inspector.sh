#!/usr/bin/env bash
# arbolens on the simulator's default desktop: the sample Java application
# shows the "Halvane Demo" frame, arbolens (with the simulator beside it, in
# a scratch folder under the build) chooses "Refresh Tree", the tree's labels
# are printed and a screenshot of both windows side by side is saved.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"
. "$here/../lib/demo-part.sh"

halvane_demo_stage inspector arbolens.exe "$HALVANE_BUILD_DIR/sim/WINDOWSTESSEL-64.json"
echo "== arbolens on the sample application's \"Halvane Demo\" frame"
halvane_demo_on_sample_app 120 '
    driver="$HALVANE_BUILD_DIR/tests/arbolens_driver.exe"
    "$HALVANE_WINE_LOADER" ./arbolens.exe </dev/null >/dev/null 2>&1 &
    inspector=$!
    echo "== File > Refresh Tree; the tree:"
    "$HALVANE_WINE_LOADER" "$driver" wait place "$HALVANE_DEMO_MAIN_PLACE" refresh expand print </dev/null |
        tr -d "\r" | sed "s/^/   /"
    sleep 1
    import -window root "$DEMO_DIR/arbolens.png"
    echo "== screenshot: $DEMO_DIR/arbolens.png"
    "$HALVANE_WINE_LOADER" "$driver" exit </dev/null >/dev/null 2>&1 || true
    status=0
    wait "$inspector" || status=$?
    echo "== arbolens ended with exit code $status; its log $DEMO_DIR/run/arbolens.log:"
    tr -d "\r" <arbolens.log | sed "s/^/   | /"
'

#!/usr/bin/env bash
# Watching events: arbolens's Event Monitor on the sample application while
# the simulator plays a scripted sequence (focus moving through an order
# form, a caret, a value, a check box, a menu opening and closing). Saves a
# screenshot under the build.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"
. "$here/../lib/demo-part.sh"

halvane_demo_stage events arbolens.exe "$HALVANE_BUILD_DIR/sim/fixtures/events-demo.json"
echo "== arbolens watches the events of an order form (Panels > Event Monitor)"
halvane_demo_on_sample_app 120 '
    HALVANE_ARBOLENS_SETTINGS="Software\\Halvane\\arbolens-demo" "$HALVANE_WINE_LOADER" ./arbolens.exe \
        </dev/null >/dev/null 2>&1 &
    inspector=$!
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/tests/events_demo_drive.exe" 19 </dev/null | tr -d "\r" |
        sed "s/^/   /"
    sleep 1
    import -window root "$DEMO_DIR/events.png"
    echo "== screenshot: $DEMO_DIR/events.png"
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/tests/arbolens_driver.exe" exit </dev/null >/dev/null 2>&1 || true
    wait "$inspector" || true
'

#!/usr/bin/env bash
# Watching events: arbolens's Event Monitor on the sample application while
# the simulator plays a scripted sequence (focus moving through an order
# form, a caret, a value, a check box, a menu opening and closing). Saves a
# screenshot under the build.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"

demo="$HALVANE_BUILD_DIR/demo/events"
rm -rf "$demo/run"
mkdir -p "$demo/run"
cp "$HALVANE_BUILD_DIR/bin/arbolens.exe" "$HALVANE_BUILD_DIR/sim/WINDOWSTESSEL-64.dll" \
    "$HALVANE_BUILD_DIR/sim/fixtures/events-demo.json" "$demo/run/"
echo "== arbolens watches the events of an order form (Panels > Event Monitor)"
export HALVANE_WINEPREFIX="$demo/wineprefix"
export HALVANE_BUILD_DIR DEMO_DIR="$demo"
timeout 240 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -eu -o pipefail
    . "$1/wine-env.sh"
    halvane_wineserver_start
    trap halvane_wineserver_stop EXIT
    cd "$DEMO_DIR/run"
    export HALVANE_SIM_FIXTURE=events-demo.json
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/sim/sample_java_app.exe" events-demo.json --seconds 90 \
        </dev/null >sample.out 2>&1 &
    for _ in $(seq 100); do grep -q ready sample.out 2>/dev/null && break; sleep 0.2; done
    "$HALVANE_WINE_LOADER" ./arbolens.exe </dev/null >/dev/null 2>&1 &
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/tests/events_demo_drive.exe" 19 </dev/null | tr -d "\r" |
        sed "s/^/   /"
    sleep 1
    import -window root "$DEMO_DIR/events.png"
    echo "== screenshot: $DEMO_DIR/events.png"
' bash "$here/../lib"

#!/usr/bin/env bash
# Finding components: arbolens on the recorded Swing window (served by the
# bridge simulator, shown by the sample application), "Refresh Tree", the
# table selected: the red outline shows where it is on screen. Saves a
# screenshot under the build.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"

demo="$HALVANE_BUILD_DIR/demo/outline"
rm -rf "$demo/run"
mkdir -p "$demo/run"
cp "$HALVANE_BUILD_DIR/bin/arbolens.exe" "$HALVANE_BUILD_DIR/sim/WINDOWSTESSEL-64.dll" \
    "$HALVANE_BUILD_DIR/sim/fixtures/recorded-window.json" "$demo/run/"

# Windows need Wine's services to run on the virtual display, so this part
# has a Wine prefix and a server of its own, started inside that display.
export HALVANE_WINEPREFIX="$demo/wineprefix"
export HALVANE_BUILD_DIR DEMO_DIR="$demo"
echo "== arbolens outlines the selected component of the recorded Swing window"
timeout 240 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -eu -o pipefail
    . "$1/../lib/wine-env.sh"
    halvane_wineserver_start
    trap halvane_wineserver_stop EXIT
    cd "$DEMO_DIR/run"
    export HALVANE_SIM_FIXTURE=recorded-window.json
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/sim/sample_java_app.exe" recorded-window.json --seconds 120 \
        </dev/null >sample.out 2>&1 &
    for _ in $(seq 100); do grep -q ready sample.out 2>/dev/null && break; sleep 0.2; done
    "$HALVANE_WINE_LOADER" ./arbolens.exe </dev/null >/dev/null 2>&1 &
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/tests/track_demo_drive.exe" "Planets [table]" </dev/null | tr -d "\r" |
        sed "s/^/   /"
    sleep 1
    import -window root "$DEMO_DIR/outline.png"
    echo "== screenshot: $DEMO_DIR/outline.png"
' bash "$here"

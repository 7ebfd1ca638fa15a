#!/usr/bin/env bash
# arbolens on the simulator's default desktop: the sample Java application
# shows the "Halvane Demo" frame, arbolens (with the simulator beside it, in
# a scratch folder under the build) chooses "Refresh Tree", and the tree's
# labels are printed. On a virtual display a screenshot is saved and
# everything is closed at once; on the user's display (DISPLAY set when the
# demo started, not CI) the windows stay up for HALVANE_DEMO_SECONDS
# (default 30) first.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"

demo="$HALVANE_BUILD_DIR/demo/inspector"
rm -rf "$demo/run"
mkdir -p "$demo/run"
cp "$HALVANE_BUILD_DIR/bin/arbolens.exe" "$HALVANE_BUILD_DIR/sim/WINDOWSTESSEL-64.dll" \
    "$HALVANE_BUILD_DIR/sim/WINDOWSTESSEL-64.json" "$demo/run/"

# The windows must live on the display the demo shows, so this part runs a
# Wine prefix and server of its own, started on that display.
export HALVANE_WINEPREFIX="$demo/wineprefix"
export HALVANE_BUILD_DIR DEMO_DIR="$demo"
# scripts/demo runs its parts on a virtual display and names the user's
# display apart; run alone, this part finds it in DISPLAY.
userDisplay=${HALVANE_USER_DISPLAY-${DISPLAY:-}}
if [ -n "$userDisplay" ] && [ -z "${CI:-}" ]; then
    export DISPLAY="$userDisplay"
    export DEMO_LINGER=${HALVANE_DEMO_SECONDS:-30}
    run() { timeout 300 bash -c "$@"; }
    echo "== arbolens on your display (it closes by itself after $DEMO_LINGER s)"
else
    export DEMO_LINGER=0
    run() { timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$@"; }
    echo "== arbolens on a virtual display (first start of the demo prefix takes a few seconds)"
fi

run '
    set -eu -o pipefail
    . "$1/../lib/wine-env.sh"
    halvane_wineserver_start
    trap halvane_wineserver_stop EXIT
    cd "$DEMO_DIR/run"
    driver="$HALVANE_BUILD_DIR/tests/arbolens_driver.exe"
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/sim/sample_java_app.exe" WINDOWSTESSEL-64.json --seconds 240 \
        </dev/null >sample.out 2>&1 &
    for _ in $(seq 150); do grep -q ready sample.out 2>/dev/null && break; sleep 0.2; done
    "$HALVANE_WINE_LOADER" ./arbolens.exe </dev/null >/dev/null 2>&1 &
    inspector=$!
    echo "== File > Refresh Tree; the tree:"
    "$HALVANE_WINE_LOADER" "$driver" wait refresh expand print </dev/null | tr -d "\r" | sed "s/^/   /"
    sleep 1
    if [ "$DEMO_LINGER" -gt 0 ]; then
        for _ in $(seq "$DEMO_LINGER"); do kill -0 "$inspector" 2>/dev/null || break; sleep 1; done
    else
        import -window root "$DEMO_DIR/arbolens.png"
        echo "== screenshot: $DEMO_DIR/arbolens.png"
    fi
    "$HALVANE_WINE_LOADER" "$driver" exit </dev/null >/dev/null 2>&1 || true
    status=0
    wait "$inspector" || status=$?
    echo "== arbolens ended with exit code $status; its log $DEMO_DIR/run/arbolens.log:"
    tr -d "\r" <arbolens.log | sed "s/^/   | /"
    "$HALVANE_WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>&1 || true
' bash "$here"

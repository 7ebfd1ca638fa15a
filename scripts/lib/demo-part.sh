# Shared by the demo parts that run on the recorded Swing window (served by
# the bridge simulator, shown by the sample application). Source it after
# wine-env.sh.

# Empties build/demo/NAME/run and puts in it the deliverable EXE (from
# build/bin), the bridge simulator and the recorded window's fixture; sets
# `demo` to build/demo/NAME.
halvane_demo_stage() {
    demo="$HALVANE_BUILD_DIR/demo/$1"
    rm -rf "$demo/run"
    mkdir -p "$demo/run"
    cp "$HALVANE_BUILD_DIR/bin/$2" "$HALVANE_BUILD_DIR/sim/WINDOWSTESSEL-64.dll" \
        "$HALVANE_BUILD_DIR/sim/fixtures/recorded-window.json" "$demo/run/"
}

# Runs the shell text BODY in the run folder once the sample application
# shows the recorded window (for SECONDS at most), with HALVANE_SIM_FIXTURE
# naming the same fixture. Windows need Wine's services to run on the
# virtual display, so each part has a Wine prefix and a server of its own,
# started inside that display.
halvane_demo_on_recorded_window() {
    export HALVANE_WINEPREFIX="$demo/wineprefix"
    export HALVANE_BUILD_DIR DEMO_DIR="$demo"
    timeout 240 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        set -eu -o pipefail
        . "$1/wine-env.sh"
        halvane_wineserver_start
        trap halvane_wineserver_stop EXIT
        cd "$DEMO_DIR/run"
        export HALVANE_SIM_FIXTURE=recorded-window.json
        "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/sim/sample_java_app.exe" recorded-window.json --seconds "$2" \
            </dev/null >sample.out 2>&1 &
        for _ in $(seq 100); do grep -q ready sample.out 2>/dev/null && break; sleep 0.2; done
        eval "$3"
    ' bash "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)" "$1" "$2"
}

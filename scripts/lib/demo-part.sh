# Shared by the demo parts that show windows: the sample application plays
# the Java program (served by the bridge simulator) and arbolens or arbocheck
# looks at it. Parts run inside scripts/demo, which provides the display, the
# Wine virtual desktop and the one Wine prefix they all share. Source it
# after wine-env.sh.

# Where arbolens goes in the screenshots: beside the sample application's
# window (at the left of the desktop), and an information window beside it.
HALVANE_DEMO_MAIN_PLACE=600,40,480,720
HALVANE_DEMO_INFO_PLACE=1090,40,500,720

# Empties build/demo/NAME/run and puts in it the deliverable EXE (from
# build/bin), the bridge simulator and the fixture FIXTURE (default the
# recorded Swing window); sets `demo` to build/demo/NAME.
halvane_demo_stage() {
    demo="$HALVANE_BUILD_DIR/demo/$1"
    local fixture=${3:-$HALVANE_BUILD_DIR/sim/fixtures/recorded-window.json}
    rm -rf "$demo/run"
    mkdir -p "$demo/run"
    cp "$HALVANE_BUILD_DIR/bin/$2" "$HALVANE_BUILD_DIR/sim/WINDOWSTESSEL-64.dll" "$fixture" "$demo/run/"
    demo_fixture=$(basename "$fixture")
}

# Runs the shell text BODY in the run folder once the sample application
# shows the staged fixture's windows (for SECONDS at most), with
# HALVANE_SIM_FIXTURE naming the same fixture. The sample application is
# closed afterwards.
halvane_demo_on_sample_app() {
    [ -n "${DISPLAY:-}" ] || { echo "demo part: run it through scripts/demo" >&2; return 1; }
    export DEMO_DIR="$demo" DEMO_FIXTURE="$demo_fixture"
    timeout 300 bash -c '
        set -eu -o pipefail
        . "$1/wine-env.sh"
        . "$1/demo-part.sh"
        cd "$DEMO_DIR/run"
        export HALVANE_SIM_FIXTURE="$DEMO_FIXTURE"
        "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/sim/sample_java_app.exe" "$DEMO_FIXTURE" --seconds "$2" \
            </dev/null >sample.out 2>&1 &
        sample=$!
        trap "kill $sample 2>/dev/null || true" EXIT
        for _ in $(seq 150); do grep -q ready sample.out 2>/dev/null && break; sleep 0.2; done
        eval "$3"
    ' bash "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)" "$1" "$2"
}

#!/usr/bin/env bash
# The accessibility check: arbocheck on the recorded Swing window (served by
# the bridge simulator, shown by the sample application), in its text format,
# then the same findings written as SARIF.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"

demo="$HALVANE_BUILD_DIR/demo/check"
rm -rf "$demo/run"
mkdir -p "$demo/run"
cp "$HALVANE_BUILD_DIR/bin/arbocheck.exe" "$HALVANE_BUILD_DIR/sim/WINDOWSTESSEL-64.dll" \
    "$HALVANE_BUILD_DIR/sim/fixtures/recorded-window.json" "$demo/run/"

# The sample application's window needs Wine's services on a display, so
# this part has a Wine prefix and a server of its own inside a virtual one.
export HALVANE_WINEPREFIX="$demo/wineprefix"
export HALVANE_BUILD_DIR DEMO_DIR="$demo"
echo "== arbocheck on the recorded Swing window (first start of the demo prefix takes a few seconds)"
timeout 240 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -eu -o pipefail
    . "$1/../lib/wine-env.sh"
    halvane_wineserver_start
    trap halvane_wineserver_stop EXIT
    cd "$DEMO_DIR/run"
    export HALVANE_SIM_FIXTURE=recorded-window.json
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/sim/sample_java_app.exe" recorded-window.json --seconds 60 \
        </dev/null >sample.out 2>&1 &
    for _ in $(seq 100); do grep -q ready sample.out 2>/dev/null && break; sleep 0.2; done
    status=0
    "$HALVANE_WINE_LOADER" ./arbocheck.exe /window "recorded window" </dev/null | tr -d "\r" || status=$?
    echo "== exit code $status (1: errors were found)"
    "$HALVANE_WINE_LOADER" ./arbocheck.exe /window "recorded window" /format sarif /out findings.sarif \
        </dev/null || true
    echo "== the same findings as SARIF: $DEMO_DIR/run/findings.sarif ($(grep -c "\"ruleId\"" findings.sarif) results)"
' bash "$here"

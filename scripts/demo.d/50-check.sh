#!/usr/bin/env bash
# The accessibility check: arbocheck on the recorded Swing window (served by
# the bridge simulator, shown by the sample application), in its text format,
# then the same findings written as SARIF.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"
. "$here/../lib/demo-part.sh"

halvane_demo_stage check arbocheck.exe
echo "== arbocheck on the recorded Swing window"
halvane_demo_on_sample_app 60 '
    status=0
    "$HALVANE_WINE_LOADER" ./arbocheck.exe /window "recorded window" </dev/null | tr -d "\r" || status=$?
    echo "== exit code $status (1: errors were found)"
    "$HALVANE_WINE_LOADER" ./arbocheck.exe /window "recorded window" /format sarif /out findings.sarif \
        </dev/null || true
    echo "== the same findings as SARIF: $DEMO_DIR/run/findings.sarif ($(grep -c "\"ruleId\"" findings.sarif) results)"
'

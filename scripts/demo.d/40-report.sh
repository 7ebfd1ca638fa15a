#!/usr/bin/env bash
# The information report: arbolens on the recorded Swing window (served by
# the bridge simulator, shown by the sample application), "Refresh Tree",
# the table selected, "Display Accessibility Information". Prints the start
# of the report and saves a screenshot under the build.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"
. "$here/../lib/demo-part.sh"

halvane_demo_stage report arbolens.exe
echo "== arbolens on the recorded Swing window (first start of the demo prefix takes a few seconds)"
halvane_demo_on_recorded_window 120 '
    "$HALVANE_WINE_LOADER" ./arbolens.exe </dev/null >/dev/null 2>&1 &
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/tests/report_demo_drive.exe" "Planets [table]" 32 </dev/null | tr -d "\r"
    sleep 1
    import -window root "$DEMO_DIR/info-window.png"
    echo "== screenshot: $DEMO_DIR/info-window.png"
    echo "== the same report is in the log: $DEMO_DIR/run/arbolens.log ($(grep -c "Version Information:" arbolens.log) report)"
'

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
echo "== arbolens on the recorded Swing window"
halvane_demo_on_sample_app 120 '
    driver="$HALVANE_BUILD_DIR/tests/arbolens_driver.exe"
    "$HALVANE_WINE_LOADER" ./arbolens.exe </dev/null >/dev/null 2>&1 &
    inspector=$!
    "$HALVANE_WINE_LOADER" "$driver" wait place "$HALVANE_DEMO_MAIN_PLACE" </dev/null
    "$HALVANE_WINE_LOADER" "$HALVANE_BUILD_DIR/tests/report_demo_drive.exe" "Planets [table]" 32 </dev/null | tr -d "\r"
    "$HALVANE_WINE_LOADER" "$driver" place-info "$HALVANE_DEMO_INFO_PLACE" </dev/null
    sleep 1
    import -window root "$DEMO_DIR/info-window.png"
    echo "== screenshot: $DEMO_DIR/info-window.png"
    echo "== the same report is in the log: $DEMO_DIR/run/arbolens.log ($(grep -c "Version Information:" arbolens.log) report)"
    "$HALVANE_WINE_LOADER" "$driver" exit </dev/null >/dev/null 2>&1 || true
    wait "$inspector" || true
'

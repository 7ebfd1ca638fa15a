#!/usr/bin/env bash
# The five launchers, each run once from a folder of its own under the build,
# with the stand-in launch library beside it: the stand-in prints what it was
# asked to start (tool, fixed options, versions, flags, arguments).
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"

demo="$HALVANE_BUILD_DIR/demo/launchers"
for tool in crimble tallyfen orvel quenby dashel; do
    mkdir -p "$demo/$tool"
    cp "$HALVANE_BUILD_DIR/bin/$tool.exe" "$HALVANE_BUILD_DIR/sim/kelpra.dll" "$demo/$tool/"
    echo "== $tool --help \"two words\" (from $demo/$tool)"
    status=0
    (cd "$demo/$tool" && "$HALVANE_WINE_LOADER" "./$tool.exe" --help "two words" </dev/null | tr -d '\r') || status=$?
    echo "== $tool ended with exit code $status"
    echo
done

echo "== crimble with _JAVA_LAUNCHER_DEBUG set and the stand-in's result set to 3"
status=0
(cd "$demo/crimble" && _JAVA_LAUNCHER_DEBUG= KELPRA_STANDIN_EXIT=3 "$HALVANE_WINE_LOADER" ./crimble.exe -v \
    </dev/null | tr -d '\r') || status=$?
echo "== crimble ended with exit code $status"

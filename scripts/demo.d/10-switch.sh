#!/usr/bin/env bash
# pivotel against a scratch profile folder under the build and the build's
# private Wine registry: its version, then enable and disable, each followed by
# the properties file and the two "Configuration" values it leaves behind.
set -eu -o pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/wine-env.sh"

wine=$HALVANE_WINE_LOADER
demo="$HALVANE_BUILD_DIR/demo/switch"
profile="$demo/profile"
rm -rf "$demo"
mkdir -p "$profile"
winProfile="Z:${profile//\//\\}"
winPivotel="Z:${HALVANE_BUILD_DIR//\//\\}\\bin\\pivotel.exe"

userKey='HKCU\Software\Microsoft\Windows NT\CurrentVersion\Accessibility'
sessionParent='HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Accessibility'
sessionKey="$sessionParent\Session1"

# The registry keys as they were, put back when the demo ends.
saveKey() {  # saveKey KEY FILE
    if "$wine" reg query "$1" >/dev/null 2>&1; then
        "$wine" reg export "$1" "$2" /y >/dev/null 2>&1
    fi
}
restoreKey() {
    "$wine" reg delete "$1" /f >/dev/null 2>&1 || true
    [ -f "$2" ] && "$wine" reg import "$2" >/dev/null 2>&1 || true
}
saveKey "$userKey" "$demo/user.reg"
saveKey "$sessionParent" "$demo/session.reg"
trap 'restoreKey "$userKey" "$demo/user.reg"; restoreKey "$sessionParent" "$demo/session.reg"' EXIT

"$wine" reg add "$userKey" /v Configuration /t REG_SZ /d Narrator /f >/dev/null 2>&1
"$wine" reg add "$sessionKey" /v Configuration /t REG_SZ /d Osk,Quillon_JavaTessel /f >/dev/null 2>&1

# Wine sets USERPROFILE itself for a process started from Linux, so the
# scratch profile is handed over through cmd.
pivotel() {
    local status=0 out
    echo "== pivotel $1   (USERPROFILE=$winProfile)"
    out=$("$wine" cmd /c "set USERPROFILE=$winProfile&& $winPivotel $1" </dev/null 2>&1) || status=$?
    printf '%s\n' "$out" | tr -d '\r' | sed 's/^/   /'
    echo "   (exit code $status)"
}

configuration() {  # configuration KEY
    "$wine" reg query "$1" /v Configuration 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *Configuration *REG_SZ *//p' | sed 's/^/"/; s/$/"/'
}

show() {
    echo "   .accessibility.properties:"
    if [ -f "$profile/.accessibility.properties" ]; then
        tr -d '\r' <"$profile/.accessibility.properties" | sed 's/^/     | /'
    else
        echo "     (no file)"
    fi
    echo "   user Configuration:    $(configuration "$userKey")"
    echo "   session Configuration: $(configuration "$sessionKey")"
    echo
}

pivotel /version
echo
echo "== before"
show
pivotel /enable
show
pivotel /disable
show

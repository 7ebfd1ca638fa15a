# Shared by scripts/*: where the build lives, and the private Wine prefix in it.
# Source it; it only sets variables and defines functions.

HALVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
HALVANE_BUILD_DIR=${HALVANE_BUILD_DIR:-$HALVANE_ROOT/build}
export WINEPREFIX=${HALVANE_WINEPREFIX:-$HALVANE_BUILD_DIR/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: the programs need neither, and they would prompt.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
HALVANE_WINE_LOADER=/usr/lib/wine/wine64
[ -x "$HALVANE_WINE_LOADER" ] || HALVANE_WINE_LOADER=$(command -v wine64 || command -v wine || echo wine64)
HALVANE_WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# Creates the prefix once; a lock keeps parallel test processes from racing.
halvane_wine_prefix_ready() {
    [ -f "$WINEPREFIX/.halvane-ready" ] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.halvane-ready" ]; then
            "$HALVANE_WINE_LOADER" wineboot --init >/dev/null 2>&1 || true
            "$HALVANE_WINESERVER" -w
            [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: could not create $WINEPREFIX" >&2; exit 1; }
            touch "$WINEPREFIX/.halvane-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
}

# Wine's desktop stays on the X display that its services started with, and
# windows fail once that display is gone: a server left running from another
# display (an earlier xvfb-run, say) is stopped before this one is used.
# xvfb-run may hand out the same display number again, but each run has its
# own authority file, so the pair tells one X server from the next.
halvane_wine_match_display() {
    local mark="$WINEPREFIX/.halvane-display" display="${DISPLAY:-} ${XAUTHORITY:-}"
    if [ "$(cat "$mark" 2>/dev/null)" != "$display" ]; then
        "$HALVANE_WINESERVER" -k 2>/dev/null || true
        "$HALVANE_WINESERVER" -w 2>/dev/null || true
        printf '%s' "$display" >"$mark"
    fi
}

# Keeps one wineserver alive for a run, so every process start is cheap.
halvane_wineserver_start() {
    halvane_wine_prefix_ready
    halvane_wine_match_display
    # Fails harmlessly when a server for this prefix is already up.
    "$HALVANE_WINESERVER" -p 2>/dev/null || true
    # The first Wine process also starts Wine's own services, which live as
    # long as the server. Start them here with no inherited output, or they
    # would hold a test runner's pipes open after the tests have ended.
    "$HALVANE_WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

halvane_wineserver_stop() {
    "$HALVANE_WINESERVER" -k 2>/dev/null || true
}

# halvane_wine_desktop [WIDTHxHEIGHT]: with a size, every program started in
# the prefix from now on runs in one Wine virtual desktop of that size, where
# Wine draws the window frames itself (a bare X display has no window
# manager to draw them); without one, programs use the X display directly.
# Call it before the prefix's server starts for a session: it stops it.
halvane_wine_desktop() {
    local key='HKCU\Software\Wine\Explorer'
    if [ -n "${1:-}" ]; then
        "$HALVANE_WINE_LOADER" reg add "$key" /v Desktop /d Halvane /f </dev/null >/dev/null 2>&1
        "$HALVANE_WINE_LOADER" reg add "$key\\Desktops" /v Halvane /d "$1" /f </dev/null >/dev/null 2>&1
    else
        "$HALVANE_WINE_LOADER" reg delete "$key" /v Desktop /f </dev/null >/dev/null 2>&1 || true
    fi
    # The desktop is made when the server's first program starts, with the
    # size the registry had then: the server that `reg` started goes, so that
    # the next program makes it anew.
    "$HALVANE_WINESERVER" -k 2>/dev/null || true
    "$HALVANE_WINESERVER" -w 2>/dev/null || true
}

# Shared by scripts/*: makes sure the Debian packages a script needs are there.

HALVANE_BUILD_PACKAGES="cmake make g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 wine googletest nlohmann-json3-dev"
HALVANE_GUI_PACKAGES="xvfb xauth imagemagick"
HALVANE_TEST_PACKAGES="python3-pefile"

# halvane_require_packages PKG...: installs what is missing when running as
# root; otherwise prints the one apt-get line to run and fails.
halvane_require_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing ${missing[*]} ..." >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >/dev/null && apt-get install -y -qq "${missing[@]}" >/dev/null || {
            echo "apt-get could not install: ${missing[*]}" >&2
            return 1
        }
    else
        echo "Missing packages. Run as root:" >&2
        echo "  apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}

# halvane_build: configures (once) and builds every target with the presets.
halvane_build() {
    (cd "$HALVANE_ROOT" &&
        { [ -f "$HALVANE_BUILD_DIR/CMakeCache.txt" ] || cmake --preset default >/dev/null; } &&
        cmake --build --preset default -j "$(nproc)")
}

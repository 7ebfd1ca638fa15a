# Shared by scripts/*: makes sure the Debian packages a script needs are there.

HALVANE_BUILD_PACKAGES="cmake make g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 wine googletest nlohmann-json3-dev"
HALVANE_GUI_PACKAGES="xvfb xauth imagemagick"
HALVANE_TEST_PACKAGES="python3-pefile"
# From npm, into the build folder: the SARIF validator that every SARIF the
# tests write must pass (a self-contained .NET program for Linux, packaged
# for npm; it needs no .NET installed).
HALVANE_SARIF_MULTITOOL="@microsoft/sarif-multitool@5.7.0"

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

# halvane_require_npm_tools: installs the npm tools the tests use into
# $HALVANE_BUILD_DIR/tools (once; npm itself from Debian when missing).
halvane_require_npm_tools() {
    local tools="$HALVANE_BUILD_DIR/tools"
    local tool="$tools/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
    [ -x "$tool" ] && grep -q '"version": "5.7.0"' "$tools/node_modules/@microsoft/sarif-multitool/package.json" \
        2>/dev/null && return 0
    command -v npm >/dev/null || halvane_require_packages npm || return 1
    mkdir -p "$tools"
    echo "Installing $HALVANE_SARIF_MULTITOOL ..." >&2
    (cd "$tools" && npm install --no-audit --no-fund --no-save --loglevel=error "$HALVANE_SARIF_MULTITOOL" \
        >/dev/null) || {
        echo "npm could not install $HALVANE_SARIF_MULTITOOL" >&2
        return 1
    }
    # Its postinstall step does this; npm may be set to skip install scripts.
    chmod u+x "$tool"
}

# halvane_build [TARGET...]: configures (once) and builds, in HALVANE_BUILD_DIR
# (the default preset's build/ unless set), every target or the ones named.
halvane_build() {
    local targets=() t
    for t in "$@"; do targets+=(--target "$t"); done
    if [ ! -f "$HALVANE_BUILD_DIR/CMakeCache.txt" ]; then
        if [ "$HALVANE_BUILD_DIR" = "$HALVANE_ROOT/build" ]; then
            (cd "$HALVANE_ROOT" && cmake --preset default >/dev/null) || return 1
        else
            cmake -S "$HALVANE_ROOT" -B "$HALVANE_BUILD_DIR" -G "Unix Makefiles" \
                --toolchain "$HALVANE_ROOT/cmake/mingw-w64-x86_64.cmake" \
                -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null || return 1
        fi
    fi
    cmake --build "$HALVANE_BUILD_DIR" -j "$(nproc)" "${targets[@]}"
}

# halvane_build_quiet [TARGET...]: halvane_build with its output kept in
# HALVANE_BUILD_DIR/build.log, shown only when the build fails.
halvane_build_quiet() {
    mkdir -p "$HALVANE_BUILD_DIR"
    local log="$HALVANE_BUILD_DIR/build.log"
    echo "Building in $HALVANE_BUILD_DIR (the compiler's output goes to $log) ..."
    if ! halvane_build "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "The build failed (its output above is also in $log)." >&2
        return 1
    fi
}

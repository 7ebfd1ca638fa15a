# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threading variant).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(HALVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HALVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${HALVANE_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${HALVANE_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${HALVANE_MINGW_PREFIX}-objdump)

# Headers and libraries come from the target's root only.
set(CMAKE_FIND_ROOT_PATH /usr/${HALVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian packages that serve any target: the header-only JSON library
# (nlohmann-json3-dev) and GoogleTest's sources (googletest). The find modules
# in cmake/modules look there after the target's root; the JSON headers are
# copied out, so /usr/include itself never reaches the cross compiler.
if(NOT DEFINED HALVANE_HOST_INCLUDE_DIR)
    set(HALVANE_HOST_INCLUDE_DIR /usr/include)
endif()
if(NOT DEFINED HALVANE_HOST_SOURCE_DIR)
    set(HALVANE_HOST_SOURCE_DIR /usr/src)
endif()

# Test executables run through Wine, in the build's private prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)

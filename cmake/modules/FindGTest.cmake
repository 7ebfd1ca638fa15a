# FindGTest: GoogleTest for the target, as GTest::gtest, GTest::gtest_main,
# GTest::gmock and GTest::gmock_main.
#
# Looked for, in this order:
# 1. an installed GoogleTest for the target, through its own package
#    configuration (MSYS2, vcpkg, any native build);
# 2. GoogleTest's source tree, built with the project: GTEST_SOURCE_DIR names
#    it, or it is looked for under HALVANE_HOST_SOURCE_DIR (the toolchain file
#    sets that to Debian's /usr/src, from the googletest package). Built from
#    source with the target's compiler, so nothing of the build machine's own
#    libraries or headers is used.

find_package(GTest ${GTest_FIND_VERSION} CONFIG QUIET)
if(GTest_FOUND AND TARGET GTest::gtest)
    include(FindPackageHandleStandardArgs)
    find_package_handle_standard_args(GTest CONFIG_MODE)
    return()
endif()

find_path(GTEST_SOURCE_DIR googletest/include/gtest/gtest.h
    PATHS ${HALVANE_HOST_SOURCE_DIR} PATH_SUFFIXES googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "GoogleTest source tree, built with the project")

if(GTEST_SOURCE_DIR AND EXISTS ${GTEST_SOURCE_DIR}/CMakeLists.txt)
    file(STRINGS ${GTEST_SOURCE_DIR}/CMakeLists.txt _gtest_version_line REGEX "GOOGLETEST_VERSION +[0-9.]+")
    string(REGEX MATCH "[0-9]+(\\.[0-9]+)*" GTest_VERSION "${_gtest_version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GTest REQUIRED_VARS GTEST_SOURCE_DIR VERSION_VAR GTest_VERSION)

if(GTest_FOUND AND NOT TARGET GTest::gtest)
    # Static, with the project's own runtime settings; nothing is installed.
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

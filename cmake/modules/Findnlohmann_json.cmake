# Findnlohmann_json: the header-only JSON library as the imported target
# nlohmann_json::nlohmann_json (link it; nothing else is needed).
#
# Looked for, in this order:
# 1. the library's own package configuration for the target (MSYS2, vcpkg,
#    any native build where it is installed);
# 2. its headers in the target's include folders;
# 3. in a cross build, the build machine's header package, in the folder that
#    HALVANE_HOST_INCLUDE_DIR names (the toolchain file sets it to Debian's
#    /usr/include, from nlohmann-json3-dev). That folder also holds the build
#    machine's C library headers, which must never reach the cross compiler:
#    only its nlohmann folder is copied into the build tree, and the target
#    points at the copy.

find_package(nlohmann_json ${nlohmann_json_FIND_VERSION} CONFIG QUIET)
if(nlohmann_json_FOUND AND TARGET nlohmann_json::nlohmann_json)
    include(FindPackageHandleStandardArgs)
    find_package_handle_standard_args(nlohmann_json CONFIG_MODE)
    return()
endif()

find_path(nlohmann_json_INCLUDE_DIR nlohmann/json.hpp DOC "Include folder of nlohmann-json for the target")
set(_nlohmann_json_headers ${nlohmann_json_INCLUDE_DIR})
if(NOT nlohmann_json_INCLUDE_DIR AND HALVANE_HOST_INCLUDE_DIR)
    find_path(nlohmann_json_HOST_INCLUDE_DIR nlohmann/json.hpp
        PATHS ${HALVANE_HOST_INCLUDE_DIR} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
        DOC "Build machine's include folder holding nlohmann-json (only its nlohmann folder is used)")
    if(nlohmann_json_HOST_INCLUDE_DIR)
        set(_nlohmann_json_headers ${CMAKE_BINARY_DIR}/staged/nlohmann_json)
        file(COPY ${nlohmann_json_HOST_INCLUDE_DIR}/nlohmann DESTINATION ${_nlohmann_json_headers})
    endif()
endif()

if(_nlohmann_json_headers)
    foreach(_nlohmann_json_file nlohmann/detail/abi_macros.hpp nlohmann/json.hpp)
        if(EXISTS ${_nlohmann_json_headers}/${_nlohmann_json_file})
            file(STRINGS ${_nlohmann_json_headers}/${_nlohmann_json_file} _nlohmann_json_lines
                REGEX "^#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
            if(_nlohmann_json_lines)
                foreach(_nlohmann_json_part MAJOR MINOR PATCH)
                    string(REGEX REPLACE ".*NLOHMANN_JSON_VERSION_${_nlohmann_json_part} +([0-9]+).*" "\\1"
                        _nlohmann_json_${_nlohmann_json_part} "${_nlohmann_json_lines}")
                endforeach()
                set(nlohmann_json_VERSION
                    ${_nlohmann_json_MAJOR}.${_nlohmann_json_MINOR}.${_nlohmann_json_PATCH})
                break()
            endif()
        endif()
    endforeach()
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(nlohmann_json
    REQUIRED_VARS _nlohmann_json_headers
    VERSION_VAR nlohmann_json_VERSION)

if(nlohmann_json_FOUND AND NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${_nlohmann_json_headers})
endif()

# Settings every target of the project shares.

set(CMAKE_C_STANDARD 11)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Deliverables land in build/bin, the stand-in DLLs and sample application in
# build/sim, test programs in build/tests.
set(HALVANE_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
set(HALVANE_SIM_DIR ${PROJECT_BINARY_DIR}/sim)
set(HALVANE_TEST_DIR ${PROJECT_BINARY_DIR}/tests)

# halvane_settings(target): warnings, a static C and C++ runtime (each program
# runs on nothing but Windows and the DLLs it names), ANSI Win32 by default.
function(halvane_settings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:/W4>)
    else()
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra>)
    endif()
    target_compile_definitions(${target} PRIVATE
        WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
    if(MINGW)
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
endfunction()

# halvane_output_dir(target dir): where the target's binary lands.
function(halvane_output_dir target dir)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${dir}
        LIBRARY_OUTPUT_DIRECTORY ${dir}
        ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
endfunction()

# halvane_stack_reserve(target bytes): the stack reserve of the program's
# main thread.
function(halvane_stack_reserve target bytes)
    if(MSVC)
        target_link_options(${target} PRIVATE /STACK:${bytes})
    else()
        target_link_options(${target} PRIVATE -Wl,--stack,${bytes})
    endif()
endfunction()

# What the programs share at build time (common/): compiler_attributes.h.
add_library(halvane_common INTERFACE)
target_include_directories(halvane_common INTERFACE ${PROJECT_SOURCE_DIR}/common)

# The allocation-failure test hook (common/allocation_hook.cpp): an object
# library, so that its operator new replaces the runtime's in every program
# that links it.
add_library(halvane_allocation_hook OBJECT ${PROJECT_SOURCE_DIR}/common/allocation_hook.cpp)
target_include_directories(halvane_allocation_hook PUBLIC ${PROJECT_SOURCE_DIR}/common)
halvane_settings(halvane_allocation_hook)

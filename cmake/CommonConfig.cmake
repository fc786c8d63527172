# One interface target carries the language level, warnings and definitions for every target.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
# A compiler cache, where there is one, makes rebuilds of a fresh clone cheap; it changes no output.
find_program(KALVERA_CCACHE ccache)
if(KALVERA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER ${KALVERA_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${KALVERA_CCACHE})
endif()
add_library(kalvera_options INTERFACE)
target_compile_features(kalvera_options INTERFACE cxx_std_20)
# Shadowed names, narrowing conversions, extensions and polymorphic classes without a virtual destructor
# are faults here. Sign conversions are not: sizes and indices meet signed counts throughout.
target_compile_options(kalvera_options INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -pedantic
                                                 -Wnon-virtual-dtor)
option(KALVERA_WERROR "Treat compiler warnings as errors" OFF)
if(KALVERA_WERROR)
    target_compile_options(kalvera_options INTERFACE -Werror)
endif()
# The fuzz build instruments every target that links the core (the fuzzers for coverage, the
# command-line program too), so that each of them links against the same runtime.
if(KALVERA_FUZZ)
    target_compile_options(kalvera_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                     -fno-omit-frame-pointer)
    target_link_options(kalvera_options INTERFACE -fsanitize=address,undefined)
endif()
if(KALVERA_SANITIZE)
    target_compile_options(kalvera_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=undefined)
    target_link_options(kalvera_options INTERFACE -fsanitize=address,undefined)
endif()

# GLPK has no CMake config or pkg-config file on Debian 12.
function(kalvera_find_glpk)
    find_path(GLPK_INCLUDE_DIR glpk.h REQUIRED)
    find_library(GLPK_LIBRARY glpk REQUIRED)
    if(NOT TARGET glpk::glpk)
        add_library(glpk::glpk UNKNOWN IMPORTED GLOBAL)
        set_target_properties(glpk::glpk PROPERTIES IMPORTED_LOCATION "${GLPK_LIBRARY}"
                                                    INTERFACE_INCLUDE_DIRECTORIES "${GLPK_INCLUDE_DIR}")
    endif()
endfunction()

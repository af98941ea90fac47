# One interface target carries the language standard, warnings and
# sanitizer flags; every target of the project links it.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

# ccache, when present, keeps rebuilds short. Its cache lives outside the
# clone (the user's home), and the compile flags below keep absolute source
# paths out of what it hashes, so a fresh clone in another folder (CI) hits
# the cache that an earlier build filled. CCACHE_NOHASHDIR=1 and base_dir
# are set per compile through the launcher (Debian's ccache 4.7 has no
# key=value launcher syntax).
find_program(VX_CCACHE ccache)
if(VX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(VX_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_NOHASHDIR=1
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} ${VX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${VX_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VX_CCACHE_LAUNCHER})
endif()

set(VX_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address' (ASan+UBSan) or 'thread'")

add_library(vx_common INTERFACE)
add_library(vx::common ALIAS vx_common)
target_compile_features(vx_common INTERFACE cxx_std_17)
target_compile_options(vx_common INTERFACE -Wall -Wextra)
target_compile_definitions(vx_common INTERFACE _GNU_SOURCE)
# Debug information and __FILE__ name sources relative to the root, so the
# objects of two clones are the same bytes (and ccache's hits).
target_compile_options(vx_common INTERFACE
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)

if(VX_SANITIZE STREQUAL "address")
  target_compile_options(vx_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vx_common INTERFACE -fsanitize=address,undefined)
elseif(VX_SANITIZE STREQUAL "thread")
  target_compile_options(vx_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vx_common INTERFACE -fsanitize=thread)
elseif(NOT VX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VX_SANITIZE must be empty, 'address' or 'thread'")
endif()

# vx_add_library(<target> SOURCES ... DEPS ...): a static library of one
# layer. Headers are included as "layer/Header.h" from the source root.
function(vx_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A layer with headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE vx_common ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC vx_common ${ARG_DEPS})
endfunction()

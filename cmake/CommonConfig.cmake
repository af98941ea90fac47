# One interface target carries the language standard, warnings and
# sanitizer flags; every target of the project links it.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

set(VX_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address' (ASan+UBSan) or 'thread'")

add_library(vx_common INTERFACE)
add_library(vx::common ALIAS vx_common)
target_compile_features(vx_common INTERFACE cxx_std_17)
target_compile_options(vx_common INTERFACE -Wall -Wextra)
target_compile_definitions(vx_common INTERFACE _GNU_SOURCE)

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

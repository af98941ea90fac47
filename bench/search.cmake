# search_bench: a broadcast search in a lab of 200 simulated devices
# (scripts/lab, fleet mode). Needs root; run it by hand, it is no test.
add_executable(search_bench ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp)
target_link_libraries(search_bench PRIVATE vx_discovery vx_harness)
target_compile_definitions(search_bench PRIVATE
  VX_LAB_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/lab"
  VX_DEVSIM_PATH="$<TARGET_FILE:vxdevsim>")
add_dependencies(search_bench vxdevsim)

# jobs_bench: installs a package on a fleet of simulated devices on
# loopback addresses with 1 to 16 worker threads. Run it by hand (it takes
# minutes); it is no test.
add_executable(jobs_bench ${CMAKE_CURRENT_LIST_DIR}/jobs_bench.cpp)
target_link_libraries(jobs_bench PRIVATE vx_jobs vx_harness)
target_compile_definitions(jobs_bench PRIVATE VX_DEVSIM_PATH="$<TARGET_FILE:vxdevsim>")
add_dependencies(jobs_bench vxdevsim)

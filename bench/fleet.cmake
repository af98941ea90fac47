# fleet_bench: one installation job on 200 simulated devices in a lab
# (scripts/lab --fleet), 32 threads. soak_bench: the job 50 times in one
# process on 10 simulated devices on loopback. Run them by hand; no tests.
if(TARGET vxdevsim)
  add_executable(fleet_bench ${CMAKE_CURRENT_LIST_DIR}/fleet_bench.cpp)
  target_include_directories(fleet_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(fleet_bench PRIVATE vx_jobs vx_harness)
  target_compile_definitions(fleet_bench PRIVATE
    VX_LAB_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/lab"
    VX_DEVSIM_PATH="$<TARGET_FILE:vxdevsim>")
  add_dependencies(fleet_bench vxdevsim)

  add_executable(soak_bench ${CMAKE_CURRENT_LIST_DIR}/soak_bench.cpp)
  target_include_directories(soak_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(soak_bench PRIVATE vx_jobs)
  target_compile_definitions(soak_bench PRIVATE VX_DEVSIM_PATH="$<TARGET_FILE:vxdevsim>")
  add_dependencies(soak_bench vxdevsim)
endif()

# sweep_bench: the sweep of a /16 behind a router namespace, against today's
# identification of a /24, in a lab of 200 simulated devices
# (bench/sweep_lab.sh). Needs root; run it by hand, it is no test: a few
# minutes.
if(TARGET vxdevsim AND TARGET vxinstall-cli)
  add_executable(sweep_bench ${CMAKE_CURRENT_LIST_DIR}/sweep_bench.cpp)
  target_link_libraries(sweep_bench PRIVATE vx_harness PkgConfig::JSONCPP)
  target_compile_definitions(sweep_bench PRIVATE
    VX_SWEEP_LAB_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/sweep_lab.sh"
    VX_CLI_PATH="$<TARGET_FILE:vxinstall-cli>"
    VX_DEVSIM_PATH="$<TARGET_FILE:vxdevsim>")
  add_dependencies(sweep_bench vxdevsim vxinstall-cli)
endif()

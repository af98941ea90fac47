# install_bench: one package installed on one simulated device over loopback,
# by OVDevice and by a minimal libcurl client that sends the same commands
# (the floor), plus the tool's peak memory with a large package. Run it by
# hand; it is no test.
if(TARGET vxdevsim)
  add_executable(install_bench ${CMAKE_CURRENT_LIST_DIR}/install_bench.cpp)
  target_link_libraries(install_bench PRIVATE vx_protocol CURL::libcurl OpenSSL::Crypto)
  target_compile_definitions(install_bench PRIVATE VX_DEVSIM_PATH="$<TARGET_FILE:vxdevsim>")
  add_dependencies(install_bench vxdevsim)
endif()

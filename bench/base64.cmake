add_executable(base64_bench ${CMAKE_CURRENT_LIST_DIR}/base64_bench.cpp)
target_link_libraries(base64_bench PRIVATE vx_foundation benchmark::benchmark)

# mask_bench: cost of masking a reply's secrets against its length; the
# reported complexity shows whether it stays linear.
add_executable(mask_bench ${CMAKE_CURRENT_LIST_DIR}/mask_bench.cpp)
target_link_libraries(mask_bench PRIVATE vx_protocol benchmark::benchmark)

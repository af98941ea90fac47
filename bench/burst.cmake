# burst_bench: a search hit by a burst of forged answers, on loopback (no
# root needed). Run it by hand, it is no test: about two minutes.
add_executable(burst_bench ${CMAKE_CURRENT_LIST_DIR}/burst_bench.cpp)
target_link_libraries(burst_bench PRIVATE vx_discovery Threads::Threads)

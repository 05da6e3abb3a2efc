add_executable(bench_sim bench/bench_sim.cpp)
target_link_libraries(bench_sim PRIVATE velor_sim benchmark::benchmark)

# Detection sweep over 16 pseudo-terminals, open+close of each link kind, TCP receive into the
# traffic monitor.
add_executable(bench_links bench/bench_links.cpp)
target_link_libraries(bench_links PRIVATE velor_links velor_platform_real velor_sim velor_testsupport benchmark::benchmark)

# Reply path throughput and TEST 200 over a pseudo-terminal, with the console window shown.
add_executable(bench_console bench/bench_console.cpp)
target_include_directories(bench_console PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_console PRIVATE velor_app velor_links velor_platform_real velor_sim Qt6::Widgets Qt6::Test benchmark::benchmark)
# Bus scan of 99 addresses over a pseudo-terminal and loopback TCP, against the line-time floor.
add_executable(bench_scan bench/bench_scan.cpp)
target_link_libraries(bench_scan PRIVATE velor_console velor_links velor_platform_io velor_platform_tcp velor_sim benchmark::benchmark)
# A far end flooding the open link (pseudo-terminal and loopback TCP) with the console and the
# monitor shown: the window's answer times, peak memory and memory after clearing.
add_executable(bench_flood bench/bench_flood.cpp)
target_include_directories(bench_flood PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src/app)
target_link_libraries(bench_flood PRIVATE velor_app velor_links velor_platform_real velor_platform_tcp velor_sim Qt6::Widgets Qt6::Network benchmark::benchmark)
# The bus watch: queries per second on 50 displays at 115200 baud against the line's floor, CPU
# with the view shown, RSS with the history at its cap, /metrics with 99 addresses.
add_executable(bench_watch bench/bench_watch.cpp)
target_link_libraries(bench_watch PRIVATE velor_app velor_links velor_platform_real velor_platform_tcp velor_sim Qt6::Widgets Qt6::Network benchmark::benchmark)

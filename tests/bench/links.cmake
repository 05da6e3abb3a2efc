# Detection sweep over 16 pseudo-terminals, open+close of each link kind, TCP receive into the
# traffic monitor.
add_executable(bench_links bench/bench_links.cpp)
target_link_libraries(bench_links PRIVATE velor_links velor_platform_real velor_platform_tcp velor_sim velor_testsupport benchmark::benchmark)
# The traffic monitor and its window under a loopback stream: burst, steady stream, rows per second.
add_executable(bench_monitor bench/bench_monitor.cpp ${PROJECT_SOURCE_DIR}/src/app/TrafficMonitorWindow.cpp ${PROJECT_SOURCE_DIR}/src/app/LineCellDelegate.cpp ${PROJECT_SOURCE_DIR}/src/app/SteadyHeader.cpp)
target_include_directories(bench_monitor PRIVATE ${PROJECT_SOURCE_DIR}/src/app ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_monitor PRIVATE velor_links Qt6::Widgets Qt6::Network Qt6::Test benchmark::benchmark)

# The FTDI receive poll idle and bytes per second through an emulated cable, over libftdi1.
add_executable(bench_ftdi_emulated bench/bench_ftdi_emulated.cpp)
target_link_libraries(bench_ftdi_emulated PRIVATE velor_links velor_platform_real benchmark::benchmark)
target_compile_definitions(bench_ftdi_emulated PRIVATE VELOR_EMUL_LIBRARY="$<TARGET_FILE:velor_usb_emul>")
velor_use_usb_emulation(bench_ftdi_emulated)

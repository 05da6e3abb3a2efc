# Start-up: velor-config beside a bare Qt MDI window built here with the same flags.
add_executable(bench_startup_bare_mdi bench/startup/bare_mdi.cpp)
target_link_libraries(bench_startup_bare_mdi PRIVATE Qt6::Widgets)
add_executable(bench_startup bench/startup/bench_startup.cpp)
add_dependencies(bench_startup bench_startup_bare_mdi velor-config)
target_compile_definitions(bench_startup PRIVATE
  VELOR_CONFIG_EXE="$<TARGET_FILE:velor-config>"
  BARE_MDI_EXE="$<TARGET_FILE:bench_startup_bare_mdi>")

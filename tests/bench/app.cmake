# Start-up: velor-config beside a bare Qt MDI window built here with the same flags.
add_executable(bench_startup_bare_mdi bench/startup/bare_mdi.cpp)
target_link_libraries(bench_startup_bare_mdi PRIVATE Qt6::Widgets)
add_executable(bench_startup bench/startup/bench_startup.cpp)
add_dependencies(bench_startup bench_startup_bare_mdi velor-config)
target_compile_definitions(bench_startup PRIVATE
  VELOR_CONFIG_EXE="$<TARGET_FILE:velor-config>"
  BARE_MDI_EXE="$<TARGET_FILE:bench_startup_bare_mdi>")
# --a11y: a listener on the accessibility bus, so that the bridge sends its events.
find_package(Qt6 QUIET COMPONENTS DBus)
if(TARGET Qt6::DBus)
  add_executable(bench_startup_screen_reader bench/startup/screen_reader.cpp)
  set_target_properties(bench_startup_screen_reader PROPERTIES AUTOMOC ON)
  target_link_libraries(bench_startup_screen_reader PRIVATE Qt6::DBus)
  add_dependencies(bench_startup bench_startup_screen_reader)
endif()

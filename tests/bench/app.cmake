# Start-up: velor-config beside a bare Qt MDI window built here with the same flags.
add_executable(bench_startup_bare_mdi bench/startup/bare_mdi.cpp)
target_link_libraries(bench_startup_bare_mdi PRIVATE Qt6::Widgets)
# The same floor with velor-config's configuration panel in it: what the specified window costs.
add_executable(bench_startup_panel_floor bench/startup/bare_mdi.cpp
  ${PROJECT_SOURCE_DIR}/src/app/ConfigPanel.cpp ${PROJECT_SOURCE_DIR}/src/app/ConfigPanel.h
  ${PROJECT_SOURCE_DIR}/src/app/ConnexionView.h ${PROJECT_SOURCE_DIR}/src/app/ClickRouter.cpp
  ${PROJECT_SOURCE_DIR}/src/app/LazyPopupList.cpp ${PROJECT_SOURCE_DIR}/src/app/KeyActivation.cpp
  ${PROJECT_SOURCE_DIR}/src/app/Accessibility.cpp)
set_target_properties(bench_startup_panel_floor PROPERTIES AUTOMOC ON)
target_compile_definitions(bench_startup_panel_floor PRIVATE VELOR_FLOOR_WITH_PANEL)
target_include_directories(bench_startup_panel_floor PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_startup_panel_floor PRIVATE velor_config velor_hid Qt6::Widgets)
add_executable(bench_startup bench/startup/bench_startup.cpp)
add_dependencies(bench_startup bench_startup_bare_mdi bench_startup_panel_floor velor-config)
target_compile_definitions(bench_startup PRIVATE
  VELOR_CONFIG_EXE="$<TARGET_FILE:velor-config>"
  BARE_MDI_EXE="$<TARGET_FILE:bench_startup_bare_mdi>"
  PANEL_FLOOR_EXE="$<TARGET_FILE:bench_startup_panel_floor>")
# --a11y: a listener on the accessibility bus, so that the bridge sends its events.
find_package(Qt6 QUIET COMPONENTS DBus)
if(TARGET Qt6::DBus)
  add_executable(bench_startup_screen_reader bench/startup/screen_reader.cpp)
  set_target_properties(bench_startup_screen_reader PROPERTIES AUTOMOC ON)
  target_link_libraries(bench_startup_screen_reader PRIVATE Qt6::DBus)
  add_dependencies(bench_startup bench_startup_screen_reader)
endif()

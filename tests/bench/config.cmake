# "Lire" end to end against the simulated display, beside the floor of its animation pauses.
add_executable(bench_config bench/bench_config.cpp
  ${PROJECT_SOURCE_DIR}/src/app/ConfigPanel.cpp ${PROJECT_SOURCE_DIR}/src/app/ConfigPanel.h ${PROJECT_SOURCE_DIR}/src/app/ConnexionView.h ${PROJECT_SOURCE_DIR}/src/app/ClickRouter.cpp ${PROJECT_SOURCE_DIR}/src/app/LazyPopupList.cpp ${PROJECT_SOURCE_DIR}/src/app/KeyActivation.cpp ${PROJECT_SOURCE_DIR}/src/app/Accessibility.cpp)
target_include_directories(bench_config PRIVATE ${PROJECT_SOURCE_DIR}/src/app ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_config PRIVATE velor_config velor_hid velor_sim Qt6::Widgets Qt6::Test benchmark::benchmark)

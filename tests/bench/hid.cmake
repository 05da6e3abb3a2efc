# Presence-watch tick and exchanges against the simulated HID services; the tick also with the
# HID test area attached, as the program runs it.
add_executable(bench_hid bench/bench_hid.cpp ${PROJECT_SOURCE_DIR}/src/app/HidPanel.cpp
               ${PROJECT_SOURCE_DIR}/src/app/KeyActivation.cpp ${PROJECT_SOURCE_DIR}/src/app/Accessibility.cpp)
target_include_directories(bench_hid PRIVATE ${PROJECT_SOURCE_DIR}/src/app)
target_link_libraries(bench_hid PRIVATE velor_hid velor_sim Qt6::Widgets benchmark::benchmark)

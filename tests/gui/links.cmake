velor_add_test(tst_links_monitor_window
               SOURCES gui/tst_links_monitor_window.cpp ${PROJECT_SOURCE_DIR}/src/app/TrafficMonitorWindow.cpp ${PROJECT_SOURCE_DIR}/src/app/LineCellDelegate.cpp ${PROJECT_SOURCE_DIR}/src/app/SteadyHeader.cpp
               LIBS velor_links Qt6::Widgets)
target_include_directories(tst_links_monitor_window PRIVATE ${PROJECT_SOURCE_DIR}/src/app)
velor_add_test(tst_links_panel SOURCES gui/tst_links_panel.cpp LIBS velor_app velor_platform_real velor_platform_tcp velor_sim)
velor_add_test(tst_links_monitor_burst
               SOURCES gui/tst_links_monitor_burst.cpp ${PROJECT_SOURCE_DIR}/src/app/TrafficMonitorWindow.cpp ${PROJECT_SOURCE_DIR}/src/app/LineCellDelegate.cpp ${PROJECT_SOURCE_DIR}/src/app/SteadyHeader.cpp
               LIBS velor_links velor_platform_real velor_platform_tcp Qt6::Widgets Qt6::Network TIMEOUT 300)
target_include_directories(tst_links_monitor_burst PRIVATE ${PROJECT_SOURCE_DIR}/src/app)

velor_add_test(tst_app_shell SOURCES gui/tst_app_shell.cpp LIBS velor_app velor_platform_real velor_sim_ui)
velor_add_test(tst_app_startup SOURCES gui/tst_app_startup.cpp LIBS velor_app velor_sim)
velor_add_test(tst_app_accessibility SOURCES gui/tst_app_accessibility.cpp LIBS velor_app velor_platform_real velor_sim_ui
               TIMEOUT 180)
velor_add_test(tst_accessibility_updates SOURCES gui/tst_accessibility_updates.cpp LIBS velor_app velor_sim)
velor_add_test(tst_app_capture SOURCES gui/tst_app_capture.cpp LIBS velor_app velor_platform_real velor_platform_tcp velor_sim Qt6::Network)

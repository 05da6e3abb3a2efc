velor_add_test(tst_console_window SOURCES gui/tst_console_window.cpp LIBS velor_app velor_sim)

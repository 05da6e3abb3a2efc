velor_add_test(tst_sim_window SOURCES gui/tst_sim_window.cpp LIBS velor_sim_ui TIMEOUT 60)

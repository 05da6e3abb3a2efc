velor_add_test(tst_config_sim SOURCES e2e/tst_config_sim.cpp LIBS velor_config velor_hid velor_sim TIMEOUT 120)

velor_add_test(tst_sim_links SOURCES e2e/tst_sim_links.cpp LIBS velor_sim Qt6::SerialPort TIMEOUT 120)

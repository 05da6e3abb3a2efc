velor_add_test(tst_hid_channel SOURCES e2e/tst_hid_channel.cpp LIBS velor_hid velor_sim TIMEOUT 120)

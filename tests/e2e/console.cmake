velor_add_test(tst_console_usb SOURCES e2e/tst_console_usb.cpp LIBS velor_console velor_sim TIMEOUT 120)
velor_add_test(tst_console_serial SOURCES e2e/tst_console_serial.cpp LIBS velor_console velor_links velor_platform_real velor_sim TIMEOUT 120)
velor_add_test(tst_console_scan_sim SOURCES e2e/tst_console_scan_sim.cpp LIBS velor_console velor_links velor_platform_io velor_sim TIMEOUT 120)

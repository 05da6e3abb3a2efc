# One contract per seam on its real backend and on its fake: the serial port over a
# pseudo-terminal, the TCP socket over loopback, the FTDI library over an emulated chip.
velor_add_test(tst_platform_seams SOURCES e2e/tst_platform_seams.cpp
               LIBS velor_platform_io velor_platform_tcp Qt6::Network TIMEOUT 60)
velor_use_usb_emulation(tst_platform_seams)

# One contract per seam on its real backend and on its fake: the serial port over a
# pseudo-terminal, the TCP socket over loopback, the FTDI library over an emulated chip.
velor_add_test(tst_platform_seams SOURCES e2e/tst_platform_seams.cpp
               LIBS velor_platform_io velor_platform_tcp Qt6::Network TIMEOUT 60)
velor_use_usb_emulation(tst_platform_seams)
if(VELOR_NETWORK_MODULE)
  # Its FTDI contract also runs through the program's device module.
  target_compile_definitions(tst_platform_seams PRIVATE VELOR_DEVICES_MODULE="$<TARGET_FILE:velor-devices>")
  add_dependencies(tst_platform_seams velor-devices)
endif()

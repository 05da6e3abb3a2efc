velor_add_test(tst_hid_channel SOURCES e2e/tst_hid_channel.cpp LIBS velor_hid velor_sim TIMEOUT 120)
velor_add_test(tst_hid_hidapi_emulated SOURCES e2e/tst_hid_hidapi_emulated.cpp
               LIBS velor_config velor_console velor_hid velor_platform_real velor_sim TIMEOUT 120)
velor_use_usb_emulation(tst_hid_hidapi_emulated)
if(VELOR_NETWORK_MODULE)
  # Its service contract also runs through the program's device module.
  target_compile_definitions(tst_hid_hidapi_emulated PRIVATE VELOR_DEVICES_MODULE="$<TARGET_FILE:velor-devices>")
  add_dependencies(tst_hid_hidapi_emulated velor-devices)
endif()

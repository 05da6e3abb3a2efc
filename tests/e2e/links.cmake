velor_add_test(tst_links_sim SOURCES e2e/tst_links_sim.cpp LIBS velor_links velor_platform_real velor_platform_tcp velor_sim TIMEOUT 120)
velor_add_test(tst_links_contract SOURCES e2e/tst_links_contract.cpp LIBS velor_links velor_platform_real velor_platform_tcp velor_sim TIMEOUT 120)
velor_use_usb_emulation(tst_links_contract)
if(VELOR_NETWORK_MODULE)
  target_compile_definitions(tst_links_contract PRIVATE VELOR_NET_MODULE="$<TARGET_FILE:velor-net>")
  add_dependencies(tst_links_contract velor-net)
endif()
velor_add_test(tst_links_ftdi_emulated SOURCES e2e/tst_links_ftdi_emulated.cpp LIBS velor_console velor_links velor_platform_real velor_sim TIMEOUT 120)
velor_use_usb_emulation(tst_links_ftdi_emulated)
if(VELOR_NETWORK_MODULE)
  # The program's TCP link through its network module, and the modules the loader must refuse.
  add_library(tst_other_version_module MODULE e2e/other_version_module.cpp)
  target_link_libraries(tst_other_version_module PRIVATE Qt6::Core)
  velor_add_test(tst_links_network_module SOURCES e2e/tst_links_network_module.cpp
                 LIBS velor_links velor_platform_io Qt6::Network TIMEOUT 120)
  target_compile_definitions(tst_links_network_module PRIVATE
    VELOR_NET_MODULE="$<TARGET_FILE:velor-net>"
    VELOR_DEMO_MODULE="$<TARGET_FILE:velor-demo>"
    VELOR_FOREIGN_LIBRARY="$<TARGET_FILE:Qt6::Core>"
    VELOR_OTHER_VERSION_MODULE="$<TARGET_FILE:tst_other_version_module>")
  add_dependencies(tst_links_network_module velor-net velor-demo tst_other_version_module)
endif()
# A COM link against a far end of the test's own on a pseudo-terminal.
velor_add_test(tst_links_serial_line SOURCES e2e/tst_links_serial_line.cpp LIBS velor_links velor_platform_real Qt6::Network TIMEOUT 60)
if(VELOR_NETWORK_MODULE)
  # The HID and FTDI backends through the device module, and the modules the loader must refuse.
  velor_add_test(tst_platform_device_module SOURCES e2e/tst_platform_device_module.cpp
                 LIBS velor_links velor_hid velor_platform_serial TIMEOUT 60)
  target_compile_definitions(tst_platform_device_module PRIVATE
    VELOR_DEVICES_MODULE="$<TARGET_FILE:velor-devices>"
    VELOR_NET_MODULE="$<TARGET_FILE:velor-net>"
    VELOR_FOREIGN_LIBRARY="$<TARGET_FILE:Qt6::Core>"
    VELOR_OTHER_VERSION_MODULE="$<TARGET_FILE:tst_other_version_module>")
  add_dependencies(tst_platform_device_module velor-devices velor-net tst_other_version_module)
endif()

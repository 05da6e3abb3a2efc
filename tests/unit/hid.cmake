velor_add_test(tst_hid_descriptor SOURCES unit/tst_hid_descriptor.cpp LIBS velor_platform)
if(UNIX)
  # hidapi on hidraw nodes.
  velor_add_test(tst_hid_hidapi SOURCES unit/tst_hid_hidapi.cpp LIBS velor_hid velor_platform_real)
endif()
velor_add_test(tst_hid_permission SOURCES unit/tst_hid_permission.cpp LIBS velor_hid)
velor_add_test(tst_hid_stop SOURCES unit/tst_hid_stop.cpp LIBS velor_hid)

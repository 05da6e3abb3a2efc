velor_add_test(tst_cp1252 SOURCES unit/tst_cp1252.cpp LIBS velor_platform)
velor_add_test(tst_platform_helpers SOURCES unit/tst_platform_helpers.cpp LIBS velor_platform Qt6::Gui)
velor_add_test(tst_platform_permission SOURCES unit/tst_platform_permission.cpp LIBS velor_platform)
velor_add_test(tst_platform_safe_file SOURCES unit/tst_platform_safe_file.cpp LIBS velor_platform)

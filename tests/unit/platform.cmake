velor_add_test(tst_cp1252 SOURCES unit/tst_cp1252.cpp LIBS velor_platform)

velor_add_test(tst_config_model SOURCES unit/tst_config_model.cpp LIBS velor_config)
velor_add_test(tst_config_controller SOURCES unit/tst_config_controller.cpp LIBS velor_config)
velor_add_test(tst_config_file SOURCES unit/tst_config_file.cpp LIBS velor_config)

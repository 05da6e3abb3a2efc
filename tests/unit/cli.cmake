velor_add_test(tst_cli_runner SOURCES unit/tst_cli_runner.cpp LIBS velor_cli)

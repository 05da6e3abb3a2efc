velor_add_test(tst_cli SOURCES e2e/tst_cli.cpp LIBS velor_cli TIMEOUT 300)
target_compile_definitions(tst_cli PRIVATE VELOR_CLI_EXE="$<TARGET_FILE:velor-cli>" VELOR_SIM_EXE="$<TARGET_FILE:velor-sim>")
add_dependencies(tst_cli velor-cli velor-sim)

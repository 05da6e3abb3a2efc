velor_add_test(tst_cli SOURCES e2e/tst_cli.cpp LIBS velor_cli TIMEOUT 300)
target_compile_definitions(tst_cli PRIVATE VELOR_CLI_EXE="$<TARGET_FILE:velor-cli>" VELOR_SIM_EXE="$<TARGET_FILE:velor-sim>")
add_dependencies(tst_cli velor-cli velor-sim)
# The control lines over the emulated FTDI chip, preloaded into velor-cli's process only.
target_compile_definitions(tst_cli PRIVATE VELOR_EMUL_PRELOAD="${VELOR_EMUL_PRELOAD}")
add_dependencies(tst_cli velor_usb_emul)
velor_add_test(tst_cli_watch SOURCES e2e/tst_cli_watch.cpp LIBS velor_cli Qt6::Network TIMEOUT 120)
target_compile_definitions(tst_cli_watch PRIVATE VELOR_CLI_EXE="$<TARGET_FILE:velor-cli>" VELOR_SIM_EXE="$<TARGET_FILE:velor-sim>")
add_dependencies(tst_cli_watch velor-cli velor-sim)
# A real collector (Debian's prometheus, from scripts/setup) scrapes the watch on 127.0.0.1.
velor_add_test(tst_cli_watch_prometheus SOURCES e2e/tst_cli_watch_prometheus.cpp LIBS Qt6::Network TIMEOUT 180)
target_compile_definitions(tst_cli_watch_prometheus PRIVATE VELOR_CLI_EXE="$<TARGET_FILE:velor-cli>" VELOR_SIM_EXE="$<TARGET_FILE:velor-sim>"
                           VELOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(tst_cli_watch_prometheus velor-cli velor-sim)

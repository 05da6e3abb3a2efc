velor_add_test(tst_sim_links SOURCES e2e/tst_sim_links.cpp LIBS velor_sim Qt6::SerialPort TIMEOUT 120)
velor_add_test(tst_sim_program SOURCES e2e/tst_sim_program.cpp LIBS velor_sim Qt6::SerialPort TIMEOUT 120)
target_compile_definitions(tst_sim_program PRIVATE VELOR_SIM_EXE="$<TARGET_FILE:velor-sim>")
add_dependencies(tst_sim_program velor-sim)

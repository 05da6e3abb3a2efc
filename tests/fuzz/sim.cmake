velor_add_fuzzer(fuzz_sim_display SOURCES fuzz/fuzz_sim_display.cpp LIBS velor_sim)

velor_add_test(tst_links_sim SOURCES e2e/tst_links_sim.cpp LIBS velor_links velor_platform_real velor_sim TIMEOUT 120)
velor_add_test(tst_links_contract SOURCES e2e/tst_links_contract.cpp LIBS velor_links velor_platform_real velor_sim TIMEOUT 120)

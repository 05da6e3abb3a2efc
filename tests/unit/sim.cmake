velor_add_test(tst_sim_model SOURCES unit/tst_sim_model.cpp LIBS velor_sim TIMEOUT 60)
velor_add_test(tst_sim_hid SOURCES unit/tst_sim_hid.cpp LIBS velor_sim TIMEOUT 60)
velor_add_test(tst_sim_eeprom SOURCES unit/tst_sim_eeprom.cpp LIBS velor_sim TIMEOUT 60)
if(UNIX)
  # Its commands act on the pseudo-terminal line.
  velor_add_test(tst_sim_commands SOURCES unit/tst_sim_commands.cpp LIBS velor_sim TIMEOUT 60)
endif()
velor_add_test(tst_sim_display_list SOURCES unit/tst_sim_display_list.cpp LIBS velor_sim)

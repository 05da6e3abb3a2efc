velor_add_test(tst_links_monitor SOURCES unit/tst_links_monitor.cpp LIBS velor_links)
velor_add_test(tst_links_list SOURCES unit/tst_links_list.cpp LIBS velor_links velor_platform_real velor_sim)
velor_add_test(tst_links_backends SOURCES unit/tst_links_backends.cpp LIBS velor_links velor_platform_real velor_platform_tcp Qt6::Network)
if(UNIX)
  # Its far ends are pseudo-terminals, its serial backend the toolkit's.
  velor_add_test(tst_links_lines SOURCES unit/tst_links_lines.cpp LIBS velor_links velor_platform_io)
endif()

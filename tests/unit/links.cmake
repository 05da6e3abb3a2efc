velor_add_test(tst_links_monitor SOURCES unit/tst_links_monitor.cpp LIBS velor_links)

velor_add_fuzzer(fuzz_config_record SOURCES fuzz/fuzz_config_record.cpp LIBS velor_config)
if(TARGET fuzz_config_record)
  target_include_directories(fuzz_config_record PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()

velor_add_test(tst_app_settings SOURCES unit/tst_app_settings.cpp LIBS velor_app)
velor_add_test(tst_app_help_documents SOURCES unit/tst_app_help_documents.cpp LIBS Qt6::Core)
target_compile_definitions(tst_app_help_documents PRIVATE VELOR_HELP_DIR="${PROJECT_BINARY_DIR}/src/app")
add_dependencies(tst_app_help_documents velor_help_documents)

# The program as a technician meets it: its command line, and its installed tree.
velor_add_test(tst_app_cli SOURCES e2e/tst_app_cli.cpp LIBS velor_platform)
target_compile_definitions(tst_app_cli PRIVATE VELOR_CONFIG_EXE="$<TARGET_FILE:velor-config>")
add_dependencies(tst_app_cli velor-config)

velor_add_test(tst_app_install SOURCES e2e/tst_app_install.cpp LIBS velor_app Qt6::Gui TIMEOUT 300)
target_compile_definitions(tst_app_install PRIVATE
  CMAKE_COMMAND="${CMAKE_COMMAND}"
  PROJECT_BINARY_DIR="${PROJECT_BINARY_DIR}"
  PROJECT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  VELOR_CONFIG_EXE="$<TARGET_FILE:velor-config>")
# Installing needs everything that is installed.
add_dependencies(tst_app_install velor-config velor-sim velor-cli velor_icons velor_help_documents)

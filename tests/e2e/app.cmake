# The program as a technician meets it: its command line, and its installed tree.
velor_add_test(tst_app_cli SOURCES e2e/tst_app_cli.cpp LIBS velor_platform)
target_compile_definitions(tst_app_cli PRIVATE VELOR_CONFIG_EXE="$<TARGET_FILE:velor-config>")
add_dependencies(tst_app_cli velor-config)

velor_add_test(tst_app_install SOURCES e2e/tst_app_install.cpp LIBS velor_app velor_links velor_platform_io velor_demo Qt6::Gui
               TIMEOUT 300)
target_compile_definitions(tst_app_install PRIVATE
  CMAKE_COMMAND="${CMAKE_COMMAND}"
  PROJECT_BINARY_DIR="${PROJECT_BINARY_DIR}"
  PROJECT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  VELOR_CONFIG_EXE="$<TARGET_FILE:velor-config>"
  VELOR_MODULES_DIR="${VELOR_MODULES_DIR}")
# Installing needs everything that is installed (velor-config brings its modules).
add_dependencies(tst_app_install velor-config velor-sim velor-cli velor_icons velor_help_documents)

if(VELOR_NETWORK_MODULE)
  # Qt Network and the device libraries stay out of velor-config: neither linked in nor loaded
  # before they are used.
  add_test(NAME tst_app_program_without_network
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:velor-config> -DMODULE=$<TARGET_FILE:velor-net>
                   "-DPATTERN=/libQt[0-9]*Network[.]" -DWHAT=Qt\ Network
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/e2e/program_without_libraries.cmake)
  # Nor the device libraries: they come with the device module.
  add_test(NAME tst_app_program_without_device_libraries
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:velor-config> -DMODULE=$<TARGET_FILE:velor-devices>
                   "-DPATTERN=/lib(hidapi|ftdi|usb)[^/]*[.]so" -DWHAT=hidapi/libftdi/libusb
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/e2e/program_without_libraries.cmake)
  set_tests_properties(tst_app_program_without_network tst_app_program_without_device_libraries PROPERTIES TIMEOUT 60)
  target_compile_definitions(tst_app_cli PRIVATE VELOR_NETWORK_MODULE)
endif()

# No built binary may look for libraries in the current directory.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
find_program(VELOR_READELF NAMES readelf REQUIRED)
add_test(NAME tst_app_library_search_paths
         COMMAND ${CMAKE_COMMAND} -DTREE=${PROJECT_BINARY_DIR} -DREADELF=${VELOR_READELF}
                 "-DPROGRAMS=$<TARGET_FILE:velor-config>;$<TARGET_FILE:velor-cli>;$<TARGET_FILE:velor-sim>"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/e2e/library_search_paths.cmake)
set_tests_properties(tst_app_library_search_paths PROPERTIES TIMEOUT 120)
endif()

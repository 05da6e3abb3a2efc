# velor_add_module(<name> SOURCES <files...> LIBS <targets...>)
# One of velor-config's shared modules, loaded on first use (platform/ProgramModule.h): built
# beside the program, installed in the private library folder, exporting only its C entries.
function(velor_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  target_compile_definitions(${name} PRIVATE VELOR_NETWORK_MODULE)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${VELOR_PROGRAM_BUILD_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The static libraries inside stay the module's own; a missing symbol fails the build,
    # not the first TCP link.
    target_link_options(${name} PRIVATE "LINKER:--exclude-libs,ALL")
    if(NOT VELOR_FUZZ)
      target_link_options(${name} PRIVATE "LINKER:--no-undefined")
    endif()
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION ${VELOR_MODULES_DIR})
endfunction()

# cmake -DPROGRAM=<velor-config> -DMODULE=<module.so> -DPATTERN=<regex> -DWHAT=<name> -P program_without_libraries.cmake
# Fails when the program needs a library whose path matches PATTERN, directly or through any
# library it needs: the module must be the only way in. The module itself must need one, which
# shows the check sees it.
function(matching_libraries out)
  file(GET_RUNTIME_DEPENDENCIES ${ARGN} RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved)
  if(unresolved)
    message(FATAL_ERROR "libraries not found: ${unresolved}")
  endif()
  list(FILTER resolved INCLUDE REGEX "${PATTERN}")
  set(${out} "${resolved}" PARENT_SCOPE)
endfunction()

matching_libraries(in_program EXECUTABLES ${PROGRAM})
if(in_program)
  message(FATAL_ERROR "${PROGRAM} needs ${in_program}: link ${WHAT} only into ${MODULE}")
endif()
matching_libraries(in_module MODULES ${MODULE})
if(NOT in_module)
  message(FATAL_ERROR "${MODULE} does not need ${WHAT}: the check cannot see it")
endif()
message(STATUS "${PROGRAM}: no ${WHAT}; ${MODULE}: ${in_module}")

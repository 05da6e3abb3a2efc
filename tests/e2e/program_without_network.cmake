# cmake -DPROGRAM=<velor-config> -DMODULE=<velor-net.so> -P program_without_network.cmake
# Fails when the program needs Qt Network, directly or through any library it needs: the network
# module must be the only way in. The module itself must need it, which shows the check sees it.
function(network_libraries out)
  file(GET_RUNTIME_DEPENDENCIES ${ARGN} RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved)
  if(unresolved)
    message(FATAL_ERROR "libraries not found: ${unresolved}")
  endif()
  list(FILTER resolved INCLUDE REGEX "/libQt[0-9]*Network[.]")
  set(${out} "${resolved}" PARENT_SCOPE)
endfunction()

network_libraries(in_program EXECUTABLES ${PROGRAM})
if(in_program)
  message(FATAL_ERROR "${PROGRAM} needs ${in_program}: link Qt Network only into the network module")
endif()
network_libraries(in_module MODULES ${MODULE})
if(NOT in_module)
  message(FATAL_ERROR "${MODULE} does not need Qt Network: the check cannot see it")
endif()
message(STATUS "${PROGRAM}: no Qt Network; ${MODULE}: ${in_module}")

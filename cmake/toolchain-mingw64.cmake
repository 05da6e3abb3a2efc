# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELOR_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${VELOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VELOR_MINGW_TRIPLE}-windres)

# Libraries and packages come from the MinGW sysroot and the cross-built Qt given on the command
# line (CMAKE_PREFIX_PATH); programs (moc, rcc, uic) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VELOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The prefixes on CMAKE_PREFIX_PATH (our Qt, hidapi) are outside the sysroot.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

# Test programs run under Wine.
find_program(VELOR_WINE wine)
if(VELOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELOR_WINE})
endif()


# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix-thread variant, which
# std::thread needs). The test programs run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BSRFLASH_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BSRFLASH_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BSRFLASH_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BSRFLASH_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BSRFLASH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry their C and C++ runtimes, so they run on a Windows machine (and under Wine)
# without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

find_program(BSRFLASH_WINE wine)
if(BSRFLASH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BSRFLASH_WINE})
endif()

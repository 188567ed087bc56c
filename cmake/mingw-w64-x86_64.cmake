# Cross-compiles the Windows programs with MinGW-w64 for x86_64:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The runtime is linked statically, so each .exe runs on its own. Test
# executables run under Wine (wine64), for test discovery and for ctest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QZ_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model gives the complete standard library (std::thread,
# std::mutex); winpthread is linked statically like the rest of the runtime.
find_program(CMAKE_C_COMPILER NAMES ${QZ_MINGW_PREFIX}-gcc-posix ${QZ_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QZ_MINGW_PREFIX}-g++-posix ${QZ_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QZ_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(QZ_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT QZ_WINE64)
  find_program(QZ_WINE64 NAMES wine64 wine)
endif()
if(QZ_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QZ_WINE64})
endif()

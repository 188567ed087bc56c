# Cross-compiles the core and its tests for 32-bit ARM (hard-float, as the
# device runs): 32-bit size_t and pointers, unsigned char.
#   cmake -S . -B build/arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake -DQZ_BUILD_GUI=OFF
# Test executables run under qemu-user with the cross C library, for test
# discovery and for ctest; a test that starts qzconv as a child process goes
# through the same emulator (qz_program_path in tests/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(QZ_ARM_PREFIX arm-linux-gnueabihf)
find_program(CMAKE_C_COMPILER NAMES ${QZ_ARM_PREFIX}-gcc ${QZ_ARM_PREFIX}-gcc-12 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QZ_ARM_PREFIX}-g++ ${QZ_ARM_PREFIX}-g++-12 REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QZ_ARM_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QZ_QEMU_ARM NAMES qemu-arm qemu-arm-static)
if(QZ_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QZ_QEMU_ARM} -L /usr/${QZ_ARM_PREFIX})
endif()

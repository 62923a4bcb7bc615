# Cross build for Linux on arm64 (aarch64) with Debian's cross compiler
# (package g++-aarch64-linux-gnu), its C library in /usr/aarch64-linux-gnu.
# Tests run under qemu-aarch64-static (package qemu-user-static) with that
# C library; scripts/setup-qemu.sh lets children started by a test run too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GLYPHSET_CROSS_TRIPLE aarch64-linux-gnu)
set(GLYPHSET_CROSS_ROOT /usr/${GLYPHSET_CROSS_TRIPLE})

set(CMAKE_C_COMPILER ${GLYPHSET_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${GLYPHSET_CROSS_TRIPLE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${GLYPHSET_CROSS_ROOT})

set(CMAKE_FIND_ROOT_PATH ${GLYPHSET_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

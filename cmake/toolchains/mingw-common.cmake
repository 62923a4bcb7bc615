# The parts of the mingw-w64 cross builds that both widths share; the
# including toolchain file sets GLYPHSET_MINGW_TRIPLE first.  The -posix
# compilers carry the winpthreads thread model, which std::thread needs;
# everything is linked statically, so the modules and programs import only
# Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${GLYPHSET_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLYPHSET_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GLYPHSET_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${GLYPHSET_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${GLYPHSET_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
# The PE checks read headers with the matching objdump.
set(CMAKE_OBJDUMP ${GLYPHSET_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${GLYPHSET_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libstdc++-6.dll, libgcc_s_*.dll or libwinpthread-1.dll on a user's
# machine: every executable and module takes the runtime in.  ld stamps
# each PE file with the time of the link unless told not to: without the
# stamp, two builds of the same source give the same bytes.
set(glyphset_mingw_link "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${glyphset_mingw_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${glyphset_mingw_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${glyphset_mingw_link}")

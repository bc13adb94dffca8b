# Cross-build for 64-bit Windows with Debian's mingw-w64. The posix-threads
# compiler gives std::mutex and std::thread; the C and C++ runtimes and
# winpthread are linked into every module, so the DLLs and programs run
# (under Wine too) with nothing but system DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VIBREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VIBREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIBREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VIBREL_MINGW_TRIPLET}-windres)

# Libraries and headers come only from the target's tree; build tools from
# the machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${VIBREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes libgcc, libstdc++ and winpthread from their archives; the
# project's own DLLs are still linked through their import libraries.
set(VIBREL_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${VIBREL_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${VIBREL_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${VIBREL_MINGW_STATIC_RUNTIME}")

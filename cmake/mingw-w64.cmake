# Cross-builds the Windows program (64-bit) with Debian's mingw-w64 GCC.
# The -posix compilers carry the thread model std::thread and std::jthread
# need. DEMO_DEPS_PREFIX is where tools/windows.sh installed SDL2 and
# libopenmpt built for Windows; DEMO_HOST_BUILD is the native release build
# whose data/ and generated font the Windows program takes as they are.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile re-reads this file in a scratch project: pass these on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEMO_DEPS_PREFIX DEMO_HOST_BUILD)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
if(DEMO_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${DEMO_DEPS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${DEMO_DEPS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained program: the C and C++ runtimes and winpthreads are
# linked in, so it needs only the DLLs every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

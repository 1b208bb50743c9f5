# Cross-building for 64-bit Windows with MinGW-w64 (posix threads, so that
# std::thread and std::mutex work). The Windows dependencies that
# scripts/windows-deps.sh builds live under QUARTET_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(QUARTET_WINDOWS_DEPS "" CACHE PATH "Prefix of the cross-built Windows dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${QUARTET_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the cross-built packages only, never the host's.
if(QUARTET_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${QUARTET_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Tests run under Wine, in a prefix of the build tree (scripts/wine.sh
# makes it on first use), never in the user's own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh ${CMAKE_BINARY_DIR}/wine-prefix)

# Programs carry the C++ runtime and the threads library inside: they need
# no DLL beyond those Windows ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

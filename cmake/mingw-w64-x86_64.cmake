# Cross-compiles keylume for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64). scripts/build-windows passes it as
# CMAKE_TOOLCHAIN_FILE, with the folder of the cross-built pugixml and
# GoogleTest in CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The "posix" thread model: the core uses std::thread, std::mutex and
# std::condition_variable, which GCC 12's "win32" model lacks.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The cross-built libraries (CMAKE_PREFIX_PATH) are searched as they are.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each .exe runs alone: the GCC runtime, the C++ library and winpthreads are
# linked in rather than loaded from DLLs that Windows does not have.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, at test time rather than when they are built.
find_program(KEYLUME_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KEYLUME_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KEYLUME_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Cross build for 32-bit Windows with MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The thread model of every target, compiled and linked: POSIX threads.
# GoogleTest needs std::mutex, which GCC 12's Win32 thread model lacks; the
# program runs one thread and takes nothing from the thread library (its
# executable is the same byte for byte with the Win32 model's run-time).
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Reproducible output: the source folder is recorded as a relative path
# (__FILE__, debug info), so a checkout elsewhere builds the same bytes.
get_filename_component(TSU_TOOLCHAIN_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${TSU_TOOLCHAIN_SOURCE_ROOT}/=")
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${TSU_TOOLCHAIN_SOURCE_ROOT}/=")

# One file that needs nothing beside it: the C and C++ run-times linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

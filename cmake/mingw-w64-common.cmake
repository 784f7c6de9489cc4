# Shared part of the mingw-w64 toolchain files: Debian's cross compilers with the POSIX thread
# model (std::thread and std::mutex need it; the "-win32" compilers lack them), every library
# linked in statically so the executable runs without a DLL beside it.
# The including file sets BRELLOW_MINGW_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${BRELLOW_MINGW_TRIPLE}-gcc-posix ${BRELLOW_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${BRELLOW_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${BRELLOW_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${BRELLOW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The objcopy of the same cross toolchain splits the debug information off Brellow.exe
# (app/CMakeLists.txt).
find_program(BRELLOW_MINGW_OBJCOPY NAMES ${BRELLOW_MINGW_TRIPLE}-objcopy REQUIRED)

# Built tests run under the Wine of the build's architecture where it runs (ctest, gtest
# discovery): the 64-bit loader in a 64-bit prefix, or the 32-bit one (wine32:i386) in a 32-bit
# prefix (tests/windows/wine_env.sh). A kernel that runs no 32-bit programs cannot start the
# 32-bit loader even where it is installed.
if(BRELLOW_WINE_ARCH STREQUAL win32)
  set(brellow_wine_loader /usr/lib/wine/wine)
else()
  set(brellow_wine_loader /usr/lib/wine/wine64)
endif()
if(EXISTS ${brellow_wine_loader})
  execute_process(COMMAND ${brellow_wine_loader} --version RESULT_VARIABLE brellow_wine_status
    OUTPUT_QUIET ERROR_QUIET)
  if(brellow_wine_status EQUAL 0)
    set(CMAKE_CROSSCOMPILING_EMULATOR env BRELLOW_WINE_ARCH=${BRELLOW_WINE_ARCH}
      bash ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine_env.sh exec)
  endif()
endif()

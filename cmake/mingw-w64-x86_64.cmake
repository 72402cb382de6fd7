# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix threads):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTONVALE_WINDOWS_DEPS=<folder> ...
# TONVALE_WINDOWS_DEPS is the folder scripts/windows-deps.sh built the static
# libraries into. Programs run under Wine (scripts/with-wine.sh).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tonvale_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tonvale_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tonvale_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tonvale_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tonvale_triple})
if(TONVALE_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${TONVALE_WINDOWS_DEPS}/prefix" "${TONVALE_WINDOWS_DEPS}/jpeg")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked statically (the C and C++ runtimes, winpthread, zlib), so
# that the DLL and the EXE import nothing but Windows' own system libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
# Found by name, zlib would be the import library of a DLL.
set(ZLIB_LIBRARY /usr/${tonvale_triple}/lib/libz.a CACHE FILEPATH "Static zlib for Windows")

get_filename_component(tonvale_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${tonvale_source_dir}/scripts/with-wine.sh")

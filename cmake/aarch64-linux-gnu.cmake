# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds for 64-bit ARM Linux (a Raspberry Pi's arm64 Debian) with
# Debian's cross compiler and the arm64 libraries installed beside the
# machine's own through multiarch (scripts/arm64-deps.sh):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DJUCE_DIR=<JUCE's CMake folder> ...
# JUCE's juceaide is the machine's own, an imported program, which CMake runs
# as it is. Programs built here run under qemu-aarch64 (qemu-user): no
# binfmt_misc handler starts them by themselves, so every build-time tool and
# test goes through the emulator.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(tonvale_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${tonvale_triple}-gcc)
set(CMAKE_CXX_COMPILER ${tonvale_triple}-g++)
# Libraries, CMake packages and pkg-config files in the multiarch folders
# (/usr/lib/aarch64-linux-gnu), the shared headers in /usr/include.
set(CMAKE_LIBRARY_ARCHITECTURE ${tonvale_triple})
set(PKG_CONFIG_EXECUTABLE /usr/bin/${tonvale_triple}-pkg-config CACHE FILEPATH "pkg-config for arm64 (pkgconf:arm64)")

# The arm64 dynamic loader and libraries are where multiarch put them, so the
# emulator needs no separate root.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)

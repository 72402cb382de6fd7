#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures the Windows cross build in build-windows/ with Debian's MinGW-w64
# (cmake/mingw-w64-x86_64.cmake), the static libraries it links built first
# from Debian's own sources (scripts/windows-deps.sh). scripts/package-windows.sh
# builds and packages it; scripts/test.sh also builds it beside other stages.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev wine64

build_dir=build-windows
deps="$PWD/$build_dir/deps"
bash scripts/windows-deps.sh "$deps"

# Dates in the release files: the commit's.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
# The icon renderer runs under Wine at build time, in the build's own prefix.
export WINEPREFIX="$PWD/$build_dir/wine"
# A cross build does not search the host's CMake folders: JUCE is named here.
juce_dir=$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n1)")
cmake -S . -B "$build_dir" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTONVALE_WINDOWS_DEPS="$deps" -DJUCE_DIR="$juce_dir" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DTONVALE_BUILD_TESTS=ON -DTONVALE_BUILD_BENCHMARKS=OFF >/dev/null

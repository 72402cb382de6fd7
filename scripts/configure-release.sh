#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures a Release build of the plug-ins and the app with Debian's
# hardening flags, for /usr:
#   configure-release.sh          build-release/, for this machine (amd64):
#                                 scripts/build.sh installs from it and
#                                 scripts/package.sh packages it
#   configure-release.sh --tests  the same, with the tests and the benchmarks,
#                                 which scripts/test.sh runs there, on the very
#                                 binaries that are installed and packaged; a
#                                 later configure without it keeps them
#   configure-release.sh arm64    build-arm64/, cross-built for arm64
#                                 (cmake/aarch64-linux-gnu.cmake), with the
#                                 tests that tests/arm64/run_arm64_tests.sh
#                                 runs under qemu-aarch64
set -euo pipefail
cd "$(dirname "$0")/.."

arch=amd64
with_tests=false
for argument in "$@"; do
    case $argument in
        amd64 | arm64) arch=$argument ;;
        --tests) with_tests=true ;;
        *)
            echo "usage: configure-release.sh [arm64] [--tests]" >&2
            exit 2
            ;;
    esac
done
cross_options=()
case $arch in
    amd64)
        build_dir=build-release
        # Off for a build that only installs; once on, kept on.
        tests=OFF
        if $with_tests || grep -qx 'TONVALE_BUILD_TESTS:BOOL=ON' "$build_dir/CMakeCache.txt" 2>/dev/null; then
            tests=ON
        fi
        benchmarks=$tests
        ;;
    arm64)
        build_dir=build-arm64
        # The tests in the same build: they load the very binaries shipped,
        # and JUCE is compiled once for both.
        tests=ON
        benchmarks=OFF
        # dpkg-buildflags gives arm64's flags.
        eval "$(CC=aarch64-linux-gnu-gcc dpkg-architecture -a arm64 -s)"
        # A cross build does not search the machine's own CMake folders, where
        # JUCE's (with its juceaide, a program for this machine) lies.
        juce_dir=$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n1)")
        cross_options=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DJUCE_DIR="$juce_dir")
        ;;
esac

# Dates in the changelog, the AppStream release and the archive: the commit's.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH

# CMake reads no CPPFLAGS, so the preprocessor's hardening joins the compiler
# flags. No debug information: nothing ships it.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cppflags=$(dpkg-buildflags --get CPPFLAGS)
ldflags="$(dpkg-buildflags --get LDFLAGS) -Wl,--as-needed"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr "${cross_options[@]}" \
    -DTONVALE_BUILD_TESTS=$tests -DTONVALE_BUILD_BENCHMARKS=$benchmarks \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"

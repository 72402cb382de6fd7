#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs every test, as CI does:
#   1. the whole suite in the optimised build that scripts/build.sh installs
#      from and the packages are made of (build-release/), so that it tests
#      the very binaries shipped, headless Ardour playing the VST3 and LV2
#      bundles among it, and the benchmarks run once,
#   2. the Debian package and the archive, installed on this machine and removed,
#   3. the whole suite again with address and undefined-behaviour sanitizers,
#   4. the fuzzers for a minute each under the same sanitizers,
#   5. the in-process suite with ThreadSanitizer, the stress test among it,
#   6. the Windows build: the zip and the installer cross-built, then under Wine
#      the in-process suite, the hosted tests, the zip and the installer,
#   7. the arm64 build (a Raspberry Pi's): the package cross-built, then under
#      qemu-aarch64 the in-process suite, the hosted tests and the app, and the
#      package's checks.
# Each stage's build after the first is begun beside the stages before it, at
# the lowest priority, on what they leave idle (scripts/beside.sh); the stage
# carries it on at full speed. The later stages' tools are installed beside
# the first build. Tests run two at a time. It stops at the first failure, and
# prints each stage's time, its build's and its tests' apart, at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the later stages install for themselves, fetched and unpacked while
# the first build compiles: clang and LLVM for the sanitizers and fuzzers, the
# packaging checks' tools, MinGW-w64, Wine and NSIS, and the arm64 toolchain.
later_tools() {
    bash scripts/setup.sh clang libclang-rt-14-dev llvm-14 lintian desktop-file-utils appstream debhelper file \
        g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 nsis zip unzip
    bash scripts/arm64-deps.sh
}

# Each later stage's build, as its stage makes it.
build_sanitize() {
    bash scripts/sanitize.sh address --build-only
}
build_tsan() {
    bash scripts/sanitize.sh thread --build-only
}
build_windows() {
    bash scripts/configure-windows.sh
    cmake --build build-windows --target Tonvale_VST3 Tonvale_Standalone TonvaleCoreTests TonvaleTests TonvaleHostTests
}
build_arm64() {
    bash scripts/configure-release.sh arm64 >/dev/null
    cmake --build build-arm64 --target Tonvale_VST3 TonvaleLv2Bundle Tonvale_Standalone TonvaleIcons \
        TonvaleCoreTests TonvaleTests TonvaleHostTests TonvaleLv2Tests
}
# The later builds one after another, from the one named.
builds_from() {
    local found=false name
    for name in sanitize tsan windows arm64; do
        [[ $name == "$1" ]] && found=true
        if $found; then
            echo "== the $name build"
            "build_$name"
        fi
    done
}

# What runs beside the stages: this script again, for one of the above.
if [[ ${1:-} == --beside ]]; then
    shift
    "$@"
    exit
fi
build_beside_from() {
    beside_start "builds from $1" nice -n 19 bash scripts/test.sh --beside builds_from "$1"
}

# Ardour (headless and its GUI, for the DAW tests) only here: the plain build does not need it.
# gdb prints the stacks of a hosted test that hangs (scripts/with-xvfb.sh).
# jalv, a further LV2 host, on jackd2, with libjack's headers for the tests'
# own JACK client, and xdotool and xwd (x11-apps) to click and see its window
# and Ardour's plug-in windows (ArdourGui).
bash scripts/setup.sh ardour gdb jalv jackd2 libjack-jackd2-dev xdotool x11-apps

source scripts/stages.sh
source scripts/beside.sh

optimised_suite() {
    bash scripts/configure-release.sh --tests >/dev/null
    beside_start "later stages' tools" bash scripts/test.sh --beside later_tools
    step "build" cmake --build build-release
    step "the later stages' tools, installed beside" beside_wait
    build_beside_from sanitize
    step "tests" ctest --test-dir build-release --output-on-failure -j2
}

stage "Optimised suite, Ardour among it" optimised_suite
# The Debian package and the archive: built, checked, installed here and removed.
stage "Debian package and archive" bash tests/packaging/check_package.sh

# A stage that builds stops the builds beside, finishes its own in the
# foreground and starts the next ones beside again before its tests.
sanitizers() {
    beside_stop
    step "build" build_sanitize
    build_beside_from tsan
    step "tests" bash scripts/sanitize.sh address
}
stage "Address and undefined-behaviour sanitizers" sanitizers

stage "Fuzzer: saved state" bash scripts/fuzz.sh state 60
stage "Fuzzer: MIDI" bash scripts/fuzz.sh midi 60
stage "Fuzzer: the open editor" bash scripts/fuzz.sh editor 60

thread_sanitizer() {
    beside_stop
    step "build" build_tsan
    build_beside_from windows
    step "tests" bash scripts/sanitize.sh thread
}
stage "ThreadSanitizer" thread_sanitizer

# Windows: cross-built with MinGW-w64, tested under Wine (build-windows/).
windows() {
    beside_stop
    step "build" build_windows
    build_beside_from arm64
    bash tests/windows/run_windows_tests.sh
}
stage "Windows, under Wine" windows

# arm64: cross-built with Debian's aarch64 toolchain, tested under qemu-aarch64 (build-arm64/).
arm64() {
    beside_stop
    step "build" build_arm64
    bash tests/arm64/run_arm64_tests.sh
}
stage "arm64, under qemu-aarch64" arm64

echo
echo "Every stage passed:"
stage_times

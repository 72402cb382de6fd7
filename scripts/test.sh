#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs every test, as CI does:
#   1. the whole suite in an optimised build with JUCE's assertions on,
#      headless Ardour playing the VST3 and LV2 bundles among it,
#      then the Debian package and the archive, installed on this machine and removed,
#   2. the whole suite again with address and undefined-behaviour sanitizers,
#   3. the fuzzers for a minute each under the same sanitizers,
#   4. the in-process suite with ThreadSanitizer, the stress test among it,
#   5. the Windows build: the zip and the installer cross-built, then under Wine
#      the in-process suite, the hosted tests, the zip and the installer,
#   6. the arm64 build (a Raspberry Pi's): the package cross-built (begun beside
#      the stages from the fuzzers on, on what they leave idle), then under
#      qemu-aarch64 the in-process suite, the hosted tests and the app, and the
#      package's checks.
# It stops at the first failure, and prints each stage's time at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

# Ardour (headless and its GUI, for the DAW tests) only here: the plain build does not need it.
# gdb prints the stacks of a hosted test that hangs (scripts/with-xvfb.sh).
# jalv, a further LV2 host, on jackd2, with libjack's headers for the tests'
# own JACK client, and xdotool and xwd (x11-apps) to click and see its window
# and Ardour's plug-in windows (ArdourGui).
bash scripts/setup.sh ardour gdb jalv jackd2 libjack-jackd2-dev xdotool x11-apps

source scripts/stages.sh

optimised_suite() {
    local build_dir=build
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 \
        -DTONVALE_BUILD_TESTS=ON -DTONVALE_BUILD_BENCHMARKS=ON
    cmake --build "$build_dir"
    ctest --test-dir "$build_dir" --output-on-failure
}

stage "Optimised suite, Ardour among it" optimised_suite
# The Debian package and the archive: built, checked, installed here and removed.
stage "Debian package and archive" bash tests/packaging/check_package.sh
stage "Address and undefined-behaviour sanitizers" bash scripts/sanitize.sh address

# The arm64 cross build runs from here on beside the other stages, at the
# lowest priority and one job at a time, so that it takes only what they
# leave idle: the fuzzers' second core above all. Its toolchain is installed
# first, as apt runs one at a time. Its stage stops it (ninja removes what it
# was writing) and builds the rest at full speed.
arm64_build=
start_arm64_build() {
    bash scripts/arm64-deps.sh
    bash scripts/configure-release.sh arm64 >/dev/null
    setsid nice -n 19 cmake --build build-arm64 -j1 --target Tonvale_VST3 TonvaleLv2Bundle Tonvale_Standalone \
        TonvaleIcons TonvaleCoreTests TonvaleTests TonvaleHostTests TonvaleLv2Tests >build-arm64/beside.log 2>&1 &
    arm64_build=$!
}
stop_arm64_build() {
    [[ -n $arm64_build ]] || return 0
    kill -TERM -- "-$arm64_build" 2>/dev/null || true
    wait "$arm64_build" 2>/dev/null || true
    arm64_build=
}
trap stop_arm64_build EXIT
arm64_stage() {
    stop_arm64_build
    bash tests/arm64/run_arm64_tests.sh
}
stage "arm64 toolchain, its build started beside" start_arm64_build

stage "Fuzzer: saved state" bash scripts/fuzz.sh state 60
stage "Fuzzer: MIDI" bash scripts/fuzz.sh midi 60
stage "Fuzzer: the open editor" bash scripts/fuzz.sh editor 60
stage "ThreadSanitizer" bash scripts/sanitize.sh thread
# Windows: cross-built with MinGW-w64, tested under Wine (build-windows/).
stage "Windows, under Wine" bash tests/windows/run_windows_tests.sh
# arm64: cross-built with Debian's aarch64 toolchain, tested under qemu-aarch64 (build-arm64/).
stage "arm64, under qemu-aarch64" arm64_stage

echo
echo "Every stage passed:"
stage_times

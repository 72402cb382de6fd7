#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The arm64 stage of CI: the Debian package cross-built for arm64 into dist/
# (scripts/package.sh arm64, in build-arm64/), then through ctest, every
# program under qemu-aarch64: the core's tests, the in-process suite (MIDI,
# state, stress and the editor), the LV2 plug-in hosted by lilv, the VST3 and
# its window hosted by JUCE's hosting code, the app's window on a private
# display; then the package's
# checks (tests/packaging/check_arm64_package.sh), which compare it with the
# amd64 package in dist/ (built first when it is not there). Prints the cross
# build's, the tests' and the checks' times apart.
#   bash tests/arm64/run_arm64_tests.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/stages.sh

build_dir=build-arm64
step "package and build" bash scripts/package.sh arm64
step "the tests' build" cmake --build "$build_dir" -j2 --target TonvaleCoreTests TonvaleTests TonvaleHostTests TonvaleLv2Tests

# One at a time: under the emulator, X tests side by side, each on an Xvfb
# of its own, were seen now and then to lose their display's connection.
step "tests under qemu-aarch64" ctest --test-dir "$build_dir" --output-on-failure

step "package checks" bash tests/packaging/check_arm64_package.sh

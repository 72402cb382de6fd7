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
# build's and the tests' times apart.
#   bash tests/arm64/run_arm64_tests.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=build-arm64
started=$SECONDS
bash scripts/package.sh arm64
cmake --build "$build_dir" -j2 --target TonvaleCoreTests TonvaleTests TonvaleHostTests TonvaleLv2Tests
built=$SECONDS

# One at a time, as the other stages run theirs: X tests side by side, each
# on an Xvfb of its own, now and then lose their display's connection.
ctest --test-dir "$build_dir" --output-on-failure
tested=$SECONDS

bash tests/packaging/check_arm64_package.sh
checked=$SECONDS

took() { echo "$(($1 / 60)) min $(($1 % 60)) s"; }
echo
echo "arm64 stage: cross build $(took $((built - started))), tests under qemu-aarch64 $(took $((tested - built))),"
echo "package checks $(took $((checked - tested)))"

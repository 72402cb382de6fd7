#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows stage of CI: the zip and the installer cross-built into dist/
# (scripts/package-windows.sh), then under Wine, through ctest, on one private
# display and in the build's own Wine prefix: the in-process suite, the hosted
# tests on the built bundle, the zip and the installer (tests/windows). The
# UI Automation client, which no test runs yet, is built by
# tests/windows/check_uia.sh's user (--target TonvaleUiaTree).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/stages.sh

bash scripts/setup.sh unzip
step "package: the zip and the installer" bash scripts/package-windows.sh

build_dir=build-windows
step "the tests' build" cmake --build "$build_dir" -j2 --target TonvaleCoreTests TonvaleTests TonvaleHostTests
export WINEPREFIX="$PWD/$build_dir/wine"
# Nothing Wine started outlives the display. A test that fails is run once
# more: now and then a program that has passed does not exit under Wine
# (seen once: "[  PASSED  ] 1 test", then the 120 s timeout).
step "tests under Wine" scripts/with-xvfb.sh bash -c \
    'status=0; ctest --test-dir "$0" --output-on-failure -j2 --repeat until-pass:2 || status=$?; /usr/lib/wine/wineserver -w; exit $status' \
    "$build_dir"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the test suite with sanitizers and runs it through ctest.
#   bash scripts/sanitize.sh address   the whole suite, address + undefined behaviour
#   bash scripts/sanitize.sh thread    the in-process suite with ThreadSanitizer,
#                                      the audio/message-thread stress test among it,
#                                      and the LV2 plug-in saved while it plays
#   bash scripts/sanitize.sh KIND --build-only   builds it and runs nothing
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-address}
build_only=false
[[ ${2:-} == --build-only ]] && build_only=true
bash scripts/setup.sh clang libclang-rt-14-dev llvm-14 gdb

case "$kind" in
    address)
        preset=sanitize
        build_dir=build-sanitize
        targets=(all)
        export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
        export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        ;;
    thread)
        preset=tsan
        build_dir=build-tsan
        targets=(TonvaleCoreTests TonvaleTests TonvaleLv2Tests)
        export TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
        ;;
    *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
esac
source scripts/sanitizer-env.sh

cmake --preset "$preset" >/dev/null
cmake --build "$build_dir" --target "${targets[@]}"
$build_only && exit 0
# Two at a time: each test is a process of its own.
ctest --test-dir "$build_dir" --output-on-failure -j2

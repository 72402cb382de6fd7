#!/usr/bin/env bash
# Builds the libFuzzer targets with address and undefined-behaviour
# sanitizers and runs one of them.
#   bash scripts/fuzz.sh [target] [seconds]
# target: state (default); seconds: 60 by default, as CI runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-state}
seconds=${2:-60}

bash scripts/setup.sh clang libclang-rt-14-dev

cmake --preset fuzz >/dev/null
case "$target" in
    state) binary=TonvaleStateFuzzer ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
cmake --build build-fuzz --target "$binary"

corpus=build-fuzz/corpus-$target
mkdir -p "$corpus"
echo "Fuzzing $target for $seconds s"
# A unit that runs for more than ten seconds counts as a hang.
"build-fuzz/tests/fuzz/$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    "$corpus" "tests/fuzz/seeds/$target"

#!/usr/bin/env bash
# Builds a libFuzzer target with address and undefined-behaviour sanitizers
# and runs it.
#   bash scripts/fuzz.sh [target] [seconds]
# target: state (the saved-state reader, default) or midi (the MIDI stream);
# seconds: 60 by default, as CI runs each.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-state}
seconds=${2:-60}

case "$target" in
    state) binary=TonvaleStateFuzzer ;;
    midi) binary=TonvaleMidiFuzzer ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac

bash scripts/setup.sh clang libclang-rt-14-dev
cmake --preset sanitize >/dev/null
cmake --build build-sanitize --target "$binary"

corpus=build-sanitize/corpus-$target
mkdir -p "$corpus"
seeds=()
[[ -d "tests/fuzz/seeds/$target" ]] && seeds=("tests/fuzz/seeds/$target")

echo "Fuzzing $target for $seconds s"
# A unit that runs for more than ten seconds counts as a hang.
"build-sanitize/tests/fuzz/$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 "$corpus" "${seeds[@]}"

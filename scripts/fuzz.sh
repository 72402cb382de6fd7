#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a libFuzzer target with address and undefined-behaviour sanitizers
# and runs it.
#   bash scripts/fuzz.sh [target] [seconds] [jobs]
# target: state (the saved-state reader, default), midi (the MIDI stream) or
# editor (the open editor, on a private Xvfb display); seconds: 60 by
# default, as CI runs each; jobs: processes fuzzing side by side (libFuzzer's
# -fork), 1 by default and always 1 for the editor.
# New inputs collect in build-sanitize/corpus-TARGET. A finding (crash,
# leak, timeout, out of memory) is minimised and copied into
# tests/fuzz/seeds/TARGET under a name from its report, and the run fails.
# The run rate is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-state}
seconds=${2:-60}
jobs=${3:-1}

runner=()
case "$target" in
    state) binary=TonvaleStateFuzzer ;;
    midi) binary=TonvaleMidiFuzzer ;;
    editor)
        binary=TonvaleEditorFuzzer
        runner=(bash scripts/with-xvfb.sh)
        ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
[[ $seconds =~ ^[0-9]+$ && $jobs =~ ^[1-9][0-9]*$ ]] || { echo "seconds and jobs are whole numbers" >&2; exit 2; }
if [[ $target == editor && $jobs != 1 ]]; then
    # -fork's jobs would share one X display: their windows overlap and take
    # each other's pointer and focus, and jobs were seen to lose their X
    # connection, which ends them, on inputs that replay cleanly alone.
    echo "the editor fuzzer runs one job at a time" >&2
    exit 2
fi

bash scripts/setup.sh clang libclang-rt-14-dev llvm-14 xvfb x11-utils
source scripts/sanitizer-env.sh
cmake --preset sanitize >/dev/null
cmake --build build-sanitize --target "$binary"

fuzzer=build-sanitize/tests/fuzz/$binary
corpus=build-sanitize/corpus-$target
findings=build-sanitize/findings-$target
log=build-sanitize/fuzz-$target.log
mkdir -p "$corpus" "$findings"
seeds=()
[[ -d "tests/fuzz/seeds/$target" ]] && seeds=("tests/fuzz/seeds/$target")

# A unit that runs for more than ten seconds counts as a hang.
options=(-timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/")
if [[ $target == editor ]]; then
    # The framework's glyph and image caches grow with what was painted, so
    # nearly every input would be run again for a leak check; leaks are still
    # looked for when the fuzzer exits.
    options+=(-detect_leaks=0)
fi
if ((jobs > 1)); then
    # Findings do not stop the other jobs: a long run collects them all.
    options+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

# Undefined behaviour is reported with its stack, as the other findings are.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1"

echo "Fuzzing $target for $seconds s with $jobs job(s); log in $log"
started=$(date +%s)
status=0
"${runner[@]}" "$fuzzer" -max_total_time="$seconds" "${options[@]}" "$corpus" "${seeds[@]}" 2>&1 | tee "$log" \
    || status=$?

# The rate from libFuzzer's own figures: its final stats for one job, the
# last status line of the parent with -fork.
if ((jobs > 1)); then
    awk '/^#[0-9]+: / { line = $0 } END {
        if (line == "") exit
        match (line, /^#[0-9]+/); runs = substr (line, 2, RLENGTH - 1)
        match (line, /time: [0-9]+s/); secs = substr (line, RSTART + 6, RLENGTH - 7)
        printf "Fuzzed %s: %d runs in %d s, %.0f runs/s\n", target, runs, secs, (secs > 0 ? runs / secs : 0)
    }' target="$target" "$log"
else
    # A run that stops at a finding prints no total time: the clock's is used.
    awk -v secs=$(($(date +%s) - started)) '/^Done [0-9]+ runs in [0-9]+ second/ { secs = $5 }
        /^stat::number_of_executed_units:/ { runs = $2 } /^stat::average_exec_per_sec:/ { rate = $2 } END {
        if (runs == "") exit
        printf "Fuzzed %s: %d runs in %d s, %d runs/s\n", target, runs, secs, rate
    }' target="$target" "$log"
fi

# Each finding, minimised, becomes a seed named after what its report says:
# the sanitizer's summary, or for a failed check the fuzzer's line that made it.
shopt -s nullglob
found=0
for artifact in "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*; do
    found=$((found + 1))
    kind=$(basename "$artifact" | cut -d- -f1)
    minimised=$findings/minimised-$(basename "$artifact")
    "${runner[@]}" "$fuzzer" -minimize_crash=1 -max_total_time=120 -timeout=10 -rss_limit_mb=4096 \
        -exact_artifact_path="$minimised" "$artifact" >"$minimised.log" 2>&1 || true
    [[ -s $minimised ]] || cp "$artifact" "$minimised"
    "${runner[@]}" "$fuzzer" -timeout=10 -rss_limit_mb=4096 "$minimised" >"$minimised.log" 2>&1 || true
    # What the report says: the sanitizer's summary, the check that failed
    # (the frame past require()), or the deepest frame of our own code.
    report=$(sed 's/(anonymous namespace):://g' "$minimised.log")
    summary() { echo "$report" | sed -n "$1" | head -n 1; }
    framePast() { echo "$report" | grep -A1 -m1 "$1" | tail -n 1 || true; }
    what=$(summary 's/^SUMMARY: [A-Za-z]*Sanitizer: \([a-z-]*\).* in \([A-Za-z_:~][A-Za-z_:~]*\).*/\1-\2/p')
    [[ -n $what ]] || what=$(summary 's/^SUMMARY: [A-Za-z]*Sanitizer: \([a-z-]*\) .*\/\([A-Za-z0-9_]*\.[a-z]*:[0-9]*\).*/\1-\2/p')
    [[ -n $what ]] || what=$(framePast ' in require(bool)' \
        | sed -n 's/.* in \([A-Za-z_:~]*\).*\/\([A-Za-z0-9_]*\.cpp:[0-9]*\).*/failed-check-\1-\2/p')
    [[ -n $what ]] || what=$(echo "$report" | { grep -m1 -E '^ *#[0-9]+ .* in .*/(source|tests)/' || true; } \
        | sed -n 's/.* in \([A-Za-z_:~]*\).*\/\([A-Za-z0-9_]*\.cpp:[0-9]*\).*/in-\1-\2/p')
    what=$(echo "$what" | sed 's/[^A-Za-z0-9.]\+/-/g; s/^-*//; s/-*$//' | cut -c1-80)
    seed=tests/fuzz/seeds/$target/$kind${what:+-$what}-$(sha1sum "$minimised" | cut -c1-8)
    mkdir -p "tests/fuzz/seeds/$target"
    cp "$minimised" "$seed"
    mkdir -p "$findings/copied"
    mv "$artifact" "$minimised" "$minimised.log" "$findings/copied/"
    echo "Finding: $artifact, minimised into $seed (its report: $findings/copied/$(basename "$minimised").log)"
done

if ((found > 0)); then
    echo "$found finding(s) in $target: see above" >&2
    exit 1
fi
exit "$status"

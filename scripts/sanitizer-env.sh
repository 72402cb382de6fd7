# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run sanitized builds: names the symbolizer that
# turns addresses into function names, for every sanitizer. The suppression
# files match function names, so without a symbolizer they would silently stop
# matching; a missing one stops the run here instead.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
symbolizer=/usr/lib/llvm-$clang_major/bin/llvm-symbolizer
if [[ ! -x $symbolizer ]]; then
    echo "no symbolizer at $symbolizer: the sanitizers could not name functions," \
        "and their suppressions would not match (bash scripts/setup.sh llvm-$clang_major)" >&2
    exit 1
fi
echo "Sanitizer reports symbolized by $symbolizer"
for options in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
    export "$options=${!options:+${!options}:}external_symbolizer_path=$symbolizer"
done
unset clang_major options

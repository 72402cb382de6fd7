#!/usr/bin/env bash
# Which lines of source/ the fuzzers reach: builds them with clang's
# source-based coverage (no sanitizers) in build-coverage/, runs each once over
# its corpus (build-sanitize/corpus-TARGET, grown by scripts/fuzz.sh) and its
# seeds, and prints llvm-cov's report of the files under source/.
#   bash scripts/fuzz-coverage.sh [target...]   state, midi, editor; all three by default
set -euo pipefail
cd "$(dirname "$0")/.."

targets=("$@")
((${#targets[@]} > 0)) || targets=(state midi editor)

bash scripts/setup.sh clang libclang-rt-14-dev llvm-14 xvfb x11-utils
# The profile tools must match the compiler that wrote the profiles.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
llvm_bin=/usr/lib/llvm-$clang_major/bin

build_dir=build-coverage
flags="-fprofile-instr-generate -fcoverage-mapping -fsanitize=fuzzer-no-link"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DTONVALE_FUZZ=ON -DTONVALE_BUILD_TESTS=OFF -DTONVALE_BUILD_BENCHMARKS=OFF \
    -DTONVALE_HOST_TESTS=OFF -DTONVALE_COUNT_ALLOCATIONS=OFF >/dev/null

binaries=()
for target in "${targets[@]}"; do
    case "$target" in
        state) binaries+=(TonvaleStateFuzzer) ;;
        midi) binaries+=(TonvaleMidiFuzzer) ;;
        editor) binaries+=(TonvaleEditorFuzzer) ;;
        *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
    esac
done
cmake --build "$build_dir" --target "${binaries[@]}"

for i in "${!targets[@]}"; do
    target=${targets[$i]}
    fuzzer=$build_dir/tests/fuzz/${binaries[$i]}
    profiles=$build_dir/profiles/$target
    rm -rf "$profiles"
    mkdir -p "$profiles"

    inputs=()
    [[ -d build-sanitize/corpus-$target ]] && inputs+=("build-sanitize/corpus-$target")
    [[ -d tests/fuzz/seeds/$target ]] && inputs+=("tests/fuzz/seeds/$target")
    runner=()
    [[ $target == editor ]] && runner=(bash scripts/with-xvfb.sh)

    # -runs=0: every input of the corpus once, nothing new.
    LLVM_PROFILE_FILE="$PWD/$profiles/%p.profraw" "${runner[@]}" "$fuzzer" -runs=0 "${inputs[@]}" \
        >"$profiles/run.log" 2>&1 || { echo "$target: the run over its corpus failed; see $profiles/run.log" >&2; exit 1; }
    "$llvm_bin/llvm-profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"

    echo
    echo "== $target: $(grep -m1 -o 'INITED.*' "$profiles/run.log" || true)"
    "$llvm_bin/llvm-cov" report "$fuzzer" -instr-profile="$profiles/merged.profdata" "$PWD/source"
done

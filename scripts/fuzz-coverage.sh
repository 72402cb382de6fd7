#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Which lines of source/ the fuzzers reach, with clang's source-based
# coverage: runs each fuzzer once over its corpus (build-sanitize/corpus-TARGET,
# grown by scripts/fuzz.sh) and its seeds, and prints llvm-cov's report of the
# files under source/.
#   bash scripts/fuzz-coverage.sh [target...]   state, midi, editor; all three by default
# Only the plug-in's own files and the fuzzers are compiled again, with
# coverage, into build-coverage/; the framework comes from the sanitized build
# (build-sanitize/, brought up to date first), whose flags they otherwise keep.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=("$@")
((${#targets[@]} > 0)) || targets=(state midi editor)
binaries=()
for target in "${targets[@]}"; do
    case "$target" in
        state) binaries+=(TonvaleStateFuzzer) ;;
        midi) binaries+=(TonvaleMidiFuzzer) ;;
        editor) binaries+=(TonvaleEditorFuzzer) ;;
        *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
    esac
done

bash scripts/setup.sh clang libclang-rt-14-dev llvm-14 xvfb x11-utils python3
source scripts/sanitizer-env.sh
# The profile tools must match the compiler that wrote the profiles.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
llvm_bin=/usr/lib/llvm-$clang_major/bin

cmake --preset sanitize >/dev/null
cmake --build build-sanitize --target "${binaries[@]}"

# The sanitized build's compile commands for our files, with coverage in
# place of the sanitizers, and its link of each fuzzer with our files'
# objects ahead of the library that holds the sanitized ones.
python3 - build-sanitize build-coverage "${binaries[@]}" <<'EOF'
import json, os, shlex, subprocess, sys

sanitized, out, binaries = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
root = os.path.dirname(sanitized)
commands = json.load(open(os.path.join(sanitized, "compile_commands.json")))

def ours(path):
    return path.startswith(os.path.join(root, "source") + os.sep)

def newest(folder):
    return max(os.path.getmtime(os.path.join(d, f)) for d, _, files in os.walk(folder) for f in files)

headers = max(newest(os.path.join(root, "source")), newest(os.path.join(root, "tests")))

def compile(entry):
    obj = os.path.join(out, "obj", os.path.relpath(entry["file"], root) + ".o")
    if os.path.exists(obj) and os.path.getmtime(obj) > max(headers, os.path.getmtime(entry["file"])):
        return obj
    os.makedirs(os.path.dirname(obj), exist_ok=True)
    words, kept, skip = shlex.split(entry["command"]), [], 0
    for i, word in enumerate(words):
        if skip:
            skip -= 1
        elif word in ("-MT", "-MF", "-o"):
            skip = 1
        elif word == "-MD" or word.startswith("-fsanitize=") or word.startswith("-fno-sanitize-recover"):
            pass
        else:
            kept.append(word)
    kept[1:1] = ["-fsanitize=fuzzer-no-link", "-fprofile-instr-generate", "-fcoverage-mapping"]
    print("Compiling with coverage:", os.path.relpath(entry["file"], root), flush=True)
    subprocess.run(kept + ["-o", obj], cwd=entry["directory"], check=True)
    return obj

plugin = [compile(e) for e in commands if ours(e["file"])]
ninja = open(os.path.join(sanitized, "build.ninja")).read().split("\n")
for binary in binaries:
    entry = next(e for e in commands if e["file"].endswith("/tests/fuzz/" + binary.replace("Tonvale", "") + ".cpp"))
    start = next(i for i, line in enumerate(ninja) if line.startswith("build tests/fuzz/" + binary + ":"))
    libraries = next(line for line in ninja[start:] if line.strip().startswith("LINK_LIBRARIES"))
    libraries = [w if w.startswith("-") or os.path.isabs(w) else os.path.join(sanitized, w)
                 for w in shlex.split(libraries.split("=", 1)[1])]
    subprocess.run(["clang++", "-fsanitize=address,undefined,fuzzer", "-fprofile-instr-generate",
                    compile(entry)] + plugin + libraries + ["-o", os.path.join(out, binary)], check=True)
EOF

for i in "${!targets[@]}"; do
    target=${targets[$i]}
    fuzzer=build-coverage/${binaries[$i]}
    profiles=build-coverage/profiles/$target
    rm -rf "$profiles"
    mkdir -p "$profiles"

    inputs=()
    [[ -d build-sanitize/corpus-$target ]] && inputs+=("build-sanitize/corpus-$target")
    [[ -d tests/fuzz/seeds/$target ]] && inputs+=("tests/fuzz/seeds/$target")
    runner=()
    [[ $target == editor ]] && runner=(bash scripts/with-xvfb.sh)

    # -runs=0: every input of the corpus once, nothing new.
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" LLVM_PROFILE_FILE="$PWD/$profiles/%p.profraw" \
        "${runner[@]}" "$fuzzer" -runs=0 -timeout=60 "${inputs[@]}" >"$profiles/run.log" 2>&1 \
        || { echo "$target: the run over its corpus failed; see $profiles/run.log" >&2; exit 1; }
    "$llvm_bin/llvm-profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"

    echo
    echo "== $target: $(grep -m1 -o 'INITED.*' "$profiles/run.log" || true)"
    "$llvm_bin/llvm-cov" report "$fuzzer" -instr-profile="$profiles/merged.profdata" "$PWD/source"
done

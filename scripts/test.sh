#!/usr/bin/env bash
# Builds the plug-in with every test and runs them: the saved-state fuzzer
# for a minute under address and undefined-behaviour sanitizers, then the
# whole suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build
# Optimised, with JUCE's assertions and leak checks left on.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 \
    -DTONVALE_BUILD_TESTS=ON -DTONVALE_BUILD_BENCHMARKS=ON
cmake --build "$build_dir"

bash scripts/fuzz.sh state 60

ctest --test-dir "$build_dir" --output-on-failure

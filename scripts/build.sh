#!/usr/bin/env bash
# Builds the plug-in in Release and installs the VST3 bundle where hosts look.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build-release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTONVALE_BUILD_TESTS=OFF -DTONVALE_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" --target Tonvale_VST3 Tonvale_Standalone

artefacts="$build_dir/Tonvale_artefacts/Release"
vst3_dir="$HOME/.vst3"
mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/Tonvale.vst3"
cp -R "$artefacts/VST3/Tonvale.vst3" "$vst3_dir/"

echo
echo "Installed VST3:   $vst3_dir/Tonvale.vst3"
echo "Standalone app:   $(pwd)/$artefacts/Standalone/Tonvale"

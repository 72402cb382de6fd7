#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the plug-in in Release and installs the VST3 and LV2 bundles where
# hosts look.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build-release
bash scripts/configure-release.sh
cmake --build "$build_dir" --target Tonvale_VST3 TonvaleLv2Bundle Tonvale_Standalone

artefacts="$build_dir/Tonvale_artefacts/Release"
vst3_dir="$HOME/.vst3"
mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/Tonvale.vst3"
cp -R "$artefacts/VST3/Tonvale.vst3" "$vst3_dir/"

lv2_dir="$HOME/.lv2"
mkdir -p "$lv2_dir"
rm -rf "$lv2_dir/Tonvale.lv2"
cp -R "$build_dir/lv2/Tonvale.lv2" "$lv2_dir/"

echo
echo "Installed VST3:   $vst3_dir/Tonvale.vst3"
echo "Installed LV2:    $lv2_dir/Tonvale.lv2"
echo "Standalone app:   $(pwd)/$artefacts/Standalone/Tonvale"

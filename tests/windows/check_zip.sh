#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows zip that scripts/package-windows.sh made: its files, and its
# VST3 bundle loaded under Wine by JUCE's VST3 hosting code (the hosted tests).
#   check_zip.sh <zip> <TonvaleHostTests.exe> <gtest filter>
set -euo pipefail

zip=$1 host_tests=$2 filter=$3
here=$(cd "$(dirname "$0")" && pwd)
[[ -f "$zip" ]] || { echo "no $zip: run scripts/package-windows.sh first" >&2; exit 1; }

name=$(basename "$zip" .zip)
work=$(mktemp -d "$(dirname "$host_tests")/zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"

status=0
for file in Tonvale.vst3/Contents/x86_64-win/Tonvale.vst3 Tonvale.exe LICENSE.txt INSTALL.txt \
    licences/Tonvale-copyright.txt licences/Anton-OFL.txt licences/Cousine-OFL.txt licences/Montserrat-OFL.txt \
    licences/libpng-copyright.txt licences/libjpeg-turbo-copyright.txt licences/zlib-copyright.txt \
    licences/expat-copyright.txt licences/gcc-runtime-copyright.txt licences/mingw-w64-runtime-copyright.txt; do
    if [[ ! -s "$work/$name/$file" ]]; then
        echo "FAIL: the zip has no $name/$file" >&2
        status=1
    fi
done
extra=$(cd "$work" && find . -mindepth 1 -maxdepth 1 ! -name "$name")
if [[ -n "$extra" ]]; then
    echo "FAIL: the zip holds more than its one folder: $extra" >&2
    status=1
fi
if ! grep -q $'\r$' "$work/$name/INSTALL.txt"; then
    echo "FAIL: INSTALL.txt has no Windows line ends" >&2
    status=1
fi

# JUCE's VST3 hosting on Windows takes the module file, by a Windows path.
module="$work/$name/Tonvale.vst3/Contents/x86_64-win/Tonvale.vst3"
windows_path="Z:${module//\//\\}"
if ! TONVALE_VST3_BUNDLE="$windows_path" "$here/../../scripts/with-wine.sh" "$host_tests" \
    --gtest_brief=1 --gtest_filter="$filter"; then
    echo "FAIL: the hosted tests on the zip's bundle" >&2
    status=1
fi
exit "$status"

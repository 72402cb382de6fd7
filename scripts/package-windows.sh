#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Tonvale for 64-bit Windows with Debian's MinGW-w64 and leaves in dist/:
#   tonvale-<version>-windows-x86_64.zip         the VST3 bundle, the app, the licences
#                                                and INSTALL.txt, to copy by hand
#   tonvale-<version>-windows-x86_64-setup.exe   the installer (NSIS)
# Builds in build-windows/, configured by scripts/configure-windows.sh.
# The app's icon is drawn by the project's own renderer, run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

# The compiler and Wine come with the configure step.
bash scripts/setup.sh nsis zip

build_dir=build-windows
deps="$PWD/$build_dir/deps"
bash scripts/configure-windows.sh

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
export WINEPREFIX="$PWD/$build_dir/wine"
cmake --build "$build_dir" -j2 --target Tonvale_VST3 Tonvale_Standalone

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
name="tonvale-${version}-windows-x86_64"
artefacts="$build_dir/Tonvale_artefacts/Release"

# Every binary must import Windows' own libraries alone.
for binary in "$artefacts/VST3/Tonvale.vst3/Contents/x86_64-win/Tonvale.vst3" "$artefacts/Standalone/Tonvale.exe"; do
    foreign=$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\tDLL Name: //p' \
        | grep -viE '^(advapi32|comdlg32|dxgi|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|user32|version|wininet|winmm|ws2_32|wsock32)\.dll$' || true)
    if [[ -n "$foreign" ]]; then
        echo "$binary imports libraries that Windows does not have: $foreign" >&2
        exit 1
    fi
done

stage="$build_dir/package/$name"
rm -rf "$build_dir/package"
mkdir -p "$stage/licences"
cp -R "$artefacts/VST3/Tonvale.vst3" "$stage/"
cp "$artefacts/Standalone/Tonvale.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage/Tonvale.exe" "$stage/Tonvale.vst3/Contents/x86_64-win/Tonvale.vst3"
# Text files with Windows line ends, for any editor there.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf LICENSE "$stage/LICENSE.txt"
crlf packaging/windows/INSTALL.txt "$stage/INSTALL.txt"
crlf packaging/debian/copyright "$stage/licences/Tonvale-copyright.txt"
for font in resources/*-OFL.txt; do
    crlf "$font" "$stage/licences/$(basename "$font")"
done
for library in "$deps"/licences/*.copyright; do
    crlf "$library" "$stage/licences/$(basename "$library" .copyright)-copyright.txt"
done
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

mkdir -p dist
rm -f "dist/$name.zip" "dist/$name-setup.exe"
(cd "$build_dir/package" && find "$name" | LC_ALL=C sort | TZ=UTC zip -qX9 "$OLDPWD/dist/$name.zip" -@)
makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/$stage" -DICON="$PWD/$build_dir/packaging/Tonvale.ico" \
    -DOUTFILE="$PWD/dist/$name-setup.exe" packaging/windows/tonvale.nsi

echo
echo "Archive:   dist/$name.zip"
echo "Installer: dist/$name-setup.exe"

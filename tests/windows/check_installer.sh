#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer that scripts/package-windows.sh made, run silently
# under Wine in the build's own prefix:
#   - an older version first, then this one over it, in place;
#   - the files and the Add/Remove Programs entry where Windows expects them;
#   - the installed bundle loaded from Common Files\VST3 by the hosted tests;
#   - the installed app starts, opens its window and stays up;
#   - the silent uninstall leaves no file, folder or machine registry key of ours.
#   check_installer.sh <setup.exe> <staged folder> <icon> <TonvaleHostTests.exe> <gtest filter>
set -euo pipefail

setup=$1 stage=$2 icon=$3 host_tests=$4 filter=$5
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[[ -f "$setup" ]] || { echo "no $setup: run scripts/package-windows.sh first" >&2; exit 1; }

# One display for everything here: the app's window is looked for on it.
if [[ -z "${DISPLAY:-}" ]]; then
    exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi
if [[ -z "${WINEPREFIX:-}" ]]; then
    build=$(dirname "$host_tests")
    while [[ ! -f "$build/CMakeCache.txt" ]]; do build=$(dirname "$build"); done
    export WINEPREFIX="$build/wine"
fi
wine() { "$root/scripts/with-wine.sh" "$@"; }
wineserver=/usr/lib/wine/wineserver

drive=$WINEPREFIX/drive_c
app_folder="$drive/Program Files/Tonvale"
bundle="$drive/Program Files/Common Files/VST3/Tonvale.vst3"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Tonvale.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tonvale'

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
registry_value() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
uninstall() {
    wine "C:\\Program Files\\Tonvale\\Uninstall.exe" /S
    # The uninstaller goes on from a copy of itself in the temporary folder.
    "$wineserver" -w
}

# A run that stopped half-way leaves nothing behind for this one.
if [[ -f "$app_folder/Uninstall.exe" ]]; then
    uninstall
fi

version=$(basename "$setup" | sed -E 's/^tonvale-(.*)-windows-x86_64-setup\.exe$/\1/')
older="$(dirname "$host_tests")/tonvale-0.9.0-setup.exe"
makensis -V1 -DVERSION=0.9.0 -DSTAGE="$stage" -DICON="$icon" -DOUTFILE="$older" "$root/packaging/windows/tonvale.nsi"
wine "$older" /S || fail "the older installer failed"
rm -f "$older"
[[ "$(registry_value DisplayVersion)" == 0.9.0 ]] || fail "the older version is not registered"
# A file only the older version had, which the newer one must not keep.
touch "$bundle/Contents/x86_64-win/stale.dll"

wine "$setup" /S || fail "the installer failed"
"$wineserver" -w

for file in "$bundle/Contents/x86_64-win/Tonvale.vst3" "$app_folder/Tonvale.exe" "$app_folder/Uninstall.exe" \
    "$app_folder/LICENSE.txt" "$app_folder/licences/expat-copyright.txt" "$shortcut"; do
    [[ -s "$file" ]] || fail "not installed: ${file#"$drive/"}"
done
cmp -s "$bundle/Contents/x86_64-win/Tonvale.vst3" "$stage/Tonvale.vst3/Contents/x86_64-win/Tonvale.vst3" \
    || fail "the installed bundle is not the packaged one"
[[ ! -e "$bundle/Contents/x86_64-win/stale.dll" ]] || fail "the older version's bundle was not replaced"

declare -A expected=(
    [DisplayName]=Tonvale
    [DisplayVersion]="$version"
    [Publisher]="Tonvale Audio"
    [InstallLocation]='C:\Program Files\Tonvale'
    [UninstallString]='"C:\Program Files\Tonvale\Uninstall.exe"'
    [QuietUninstallString]='"C:\Program Files\Tonvale\Uninstall.exe" /S'
)
for name in "${!expected[@]}"; do
    actual=$(registry_value "$name")
    [[ "$actual" == "${expected[$name]}" ]] || fail "$name is '$actual', not '${expected[$name]}'"
done
size=$(registry_value EstimatedSize)
((size > 1000)) || fail "EstimatedSize is '$size' KB"

# The installed bundle, by the path a host finds it under.
TONVALE_VST3_BUNDLE='C:\Program Files\Common Files\VST3\Tonvale.vst3\Contents\x86_64-win\Tonvale.vst3' \
    wine "$host_tests" --gtest_brief=1 --gtest_filter="$filter" || fail "the hosted tests on the installed bundle"

# The installed app opens its window and is still running a while later.
wine "C:\\Program Files\\Tonvale\\Tonvale.exe" &
app=$!
window=""
for _ in $(seq 120); do
    window=$(xwininfo -root -tree 2>/dev/null | grep -m1 '"Tonvale"' || true)
    [[ -n "$window" ]] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.5
done
[[ -n "$window" ]] || fail "the installed app opened no window named Tonvale"
sleep 3
kill -0 "$app" 2>/dev/null || fail "the installed app did not stay up"
# Nothing else runs in the prefix now (the test runs alone): every Wine
# process in it ends, the app among them.
"$wineserver" -k || true
wait "$app" 2>/dev/null || true

uninstall
for path in "$app_folder" "$bundle" "$shortcut"; do
    [[ ! -e "$path" ]] || fail "left after uninstalling: ${path#"$drive/"}"
done
# Besides the settings the app keeps for its user, nothing of ours on the drive.
left=$(cd "$drive" && find . -iname '*tonvale*' ! -path './users/*' | head)
[[ -z "$left" ]] || fail "left after uninstalling: $left"
if wine reg query "$key" >/dev/null 2>&1; then
    fail "the Add/Remove Programs key is left"
fi
# Wine writes the machine's registry out when it stops.
"$wineserver" -w
if grep -qi tonvale "$WINEPREFIX/system.reg"; then
    fail "the machine registry still names Tonvale: $(grep -i -m3 tonvale "$WINEPREFIX/system.reg")"
fi

exit "$status"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The app's window as a Windows screen reader reaches it: Tonvale.exe started
# under Wine, its UI Automation tree listed by our own client (UiaTree.exe)
# and printed, then looked through for the named rows, a choice, the custom
# scale's switch, list and notes, the octave's value and the keyboard.
#   check_uia.sh <Tonvale.exe> <UiaTree.exe>
# e.g. with build-windows/Tonvale_artefacts/Release/Standalone/Tonvale.exe
# and build-windows/tests/TonvaleUiaTree.exe. Not in the Windows stage: Wine
# 8.0 reaches the window's element, then deadlocks in the app on the first
# step below it (its provider thread calls back into the app's busy main
# thread), and the client names the call that never returned.
set -euo pipefail

app_exe=$1 client=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# One display for both programs: the client finds the window on it.
if [[ -z "${DISPLAY:-}" ]]; then
    exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi
if [[ -z "${WINEPREFIX:-}" ]]; then
    build=$(dirname "$(realpath "$client")")
    while [[ ! -f "$build/CMakeCache.txt" ]]; do build=$(dirname "$build"); done
    export WINEPREFIX="$build/wine"
fi

# Started directly, so that $app is the app's own Wine process and only it
# is ended: other tests may be running in the same prefix.
app_log=$(mktemp)
"$root/scripts/with-wine.sh" "$app_exe" >"$app_log" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; rm -f "$app_log"' EXIT

# The client waits for the window itself, up to a deadline only a hang reaches.
status=0
tree=$("$root/scripts/with-wine.sh" "$client" Tonvale 120) || status=$?
echo "$tree"
if ((status != 0)); then
    echo "FAIL: the UI Automation client stopped with status $status; the app printed:" >&2
    cat "$app_log" >&2
    exit 1
fi

# A line each, as the client prints it: control type, "name", state, value.
expected=(
    'Group "Root"'
    'RadioButton "C" selected'
    'RadioButton "C sharp"'
    'Group "Scale"'
    'RadioButton "Major Pentatonic"'
    'CheckBox "Custom scale"'
    'ComboBox "Scale library" value "none"'
    'Group "Notes"'
    'CheckBox "C" on'
    'CheckBox "D flat"'
    'Group "Keys"'
    'RadioButton "White keys" selected'
    'Slider "Octave" value "0"'
    'Button "Octave up"'
    'CheckBox "Switch keys"'
    'Slider "Switch zone" value "C1 to B2"'
    'CheckBox "Program change"'
    'Group "Keyboard"'
)
for entry in "${expected[@]}"; do
    grep -qE "^ *${entry}( |$)" <<<"$tree" || {
        echo "FAIL: no element: $entry" >&2
        status=1
    }
done
exit "$status"

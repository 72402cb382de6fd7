#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the installed package where it is installed, as hosts and users meet
# it: its files in place, every library its binaries need found, the app on
# the PATH, and the LV2 plug-in listed from /usr/lib/lv2 by LV2's own tools.
#   bash tests/packaging/check_installed.sh
# Needs lilv-utils, and lv2-dev with sordi for lv2_validate. Prints each
# failure and exits 1 if there was any.
set -euo pipefail

app_id=example.tonvale.Tonvale
lv2_uri=https://tonvale.example/plugins/tonvale
vst3_binary=/usr/lib/vst3/Tonvale.vst3/Contents/x86_64-linux/Tonvale.so
lv2_binary=/usr/lib/lv2/Tonvale.lv2/tonvale_dsp.so
lv2_editor=/usr/lib/lv2/Tonvale.lv2/tonvale_ui.so

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for path in "$vst3_binary" "$lv2_binary" "$lv2_editor" /usr/lib/lv2/Tonvale.lv2/manifest.ttl /usr/lib/lv2/Tonvale.lv2/tonvale.ttl \
    /usr/lib/lv2/Tonvale.lv2/presets.ttl \
    /usr/bin/tonvale "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
    "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "/usr/share/icons/hicolor/48x48/apps/$app_id.png" \
    /usr/share/man/man1/tonvale.1.gz /usr/share/doc/tonvale/copyright; do
    [[ -f $path ]] || fail "the package put no $path"
done

[[ $(command -v tonvale) == /usr/bin/tonvale ]] || fail "tonvale is not on the PATH"
unresolved=$(ldd /usr/bin/tonvale "$vst3_binary" "$lv2_binary" "$lv2_editor" | grep "not found" || true)
[[ -z $unresolved ]] || fail "libraries the package's dependencies did not bring: $unresolved"

# lilv's default search path, without a user's own folder.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# Read whole before searching: grep -q stops at the first match, and the
# listing's writer would then die of a closed pipe, failing the pipeline.
listed=$(env -u LV2_PATH HOME="$home" lv2ls)
grep -qxF "$lv2_uri" <<<"$listed" || fail "lv2ls does not list $lv2_uri"
info=$(env -u LV2_PATH HOME="$home" lv2info "$lv2_uri")
grep -qF "file:///usr/lib/lv2/Tonvale.lv2/" <<<"$info" || fail "the LV2 plug-in is not found in /usr/lib/lv2"

# LV2's own schema check on the installed turtle.
validated=$(lv2_validate /usr/lib/lv2/Tonvale.lv2/*.ttl 2>&1) || true
grep -q "Found 0 errors" <<<"$validated" || fail "lv2_validate on the installed bundle: $validated"

if ((failures > 0)); then
    exit 1
fi
echo "The installed package's files, libraries and LV2 plug-in are in place"

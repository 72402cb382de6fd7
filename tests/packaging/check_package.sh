#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and the archive and checks them as a musician's
# machine meets them: lintian; apt's resolution as on a minimal Debian; the
# archive's files and its plug-ins; `cmake --install` under another prefix;
# then the package installed with apt on this very machine, seen by a VST3
# host, by LV2's own tools and by the desktop's validators; and at last its
# removal. The package is removed again even when a check fails.
#   bash tests/packaging/check_package.sh
# Needs the tests built in build-release/ (scripts/test.sh builds them there)
# for its VST3 host.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/setup.sh lintian desktop-file-utils appstream sordi
bash scripts/package.sh

package_version=$(dpkg-parsechangelog -l build-release/packaging/debian/changelog -S Version)
version=${package_version%-*}
deb=dist/tonvale_${version}_amd64.deb
archive_name=tonvale-${version}-linux-x86_64
app_id=example.tonvale.Tonvale
lv2_uri=https://tonvale.example/plugins/tonvale

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

grep -qx 'TONVALE_BUILD_TESTS:BOOL=ON' build-release/CMakeCache.txt 2>/dev/null \
    || { echo "no tests in build-release/: run scripts/test.sh first" >&2; exit 1; }
if ! build_output=$(cmake --build build-release --target TonvaleHostTests 2>&1); then
    echo "$build_output" >&2
    exit 1
fi
host_tests=build-release/tests/TonvaleHostTests
# The host tests that describe the plug-in and play remapped notes, on the
# bundle at the given path. A filter that matched nothing would pass too, so
# the two must be seen passing.
load_vst3() {
    local output
    if output=$(TONVALE_VST3_BUNDLE=$1 scripts/with-xvfb.sh "$host_tests" \
        --gtest_filter='HostedDescription.*:*HostedFormats.RemapsKeysAtTheirSamplePositions/0' 2>&1) &&
        grep -qF "[  PASSED  ] 2 tests." <<<"$output"; then
        return
    fi
    echo "$output" >&2
    fail "the VST3 bundle in $1 does not load and play"
}

scratch=$(mktemp -d)
mkdir -p "$scratch/archive" "$scratch/lv2"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
apt_get() {
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -qq "$@"
}
known_to_dpkg() { dpkg-query -W -f='${Status}' tonvale 2>/dev/null | grep -qv "not-installed"; }

# A developer's own installed copy comes back afterwards, as the new build.
installed_before=false
known_to_dpkg && installed_before=true
cleanup() {
    if known_to_dpkg; then
        apt_get remove --purge tonvale >/dev/null || true
    fi
    if $installed_before; then
        echo "tonvale was installed before the test: installing $deb again"
        apt_get install "./$deb" >/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

echo "== lintian"
lintian --fail-on error,warning "$deb" || fail "lintian"

# Each dependency and recommendation must resolve from the configured Debian
# archive on a machine that has none of them: this one has them all already.
echo "== apt on a minimal Debian"
python3 tests/packaging/minimal_status.py "$scratch/status"
if ! simulation=$(apt-get -s -o Dir::State::status="$scratch/status" install "./$deb" 2>&1) ||
    ! grep -q "^Inst tonvale " <<<"$simulation"; then
    echo "$simulation" >&2
    fail "apt cannot install the package on a minimal Debian"
fi

echo "== the archive"
tar -xzf "dist/$archive_name.tar.gz" -C "$scratch/archive"
unpacked=$scratch/archive/$archive_name
[[ $(ls "$scratch/archive") == "$archive_name" ]] || fail "the archive is not one folder named like it"
for file in INSTALL LICENSE tonvale Tonvale.vst3/Contents/x86_64-linux/Tonvale.so Tonvale.lv2/manifest.ttl \
    Tonvale.lv2/tonvale.ttl Tonvale.lv2/presets.ttl Tonvale.lv2/tonvale_dsp.so licences/Anton-OFL.txt licences/Cousine-OFL.txt \
    licences/Montserrat-OFL.txt licences/copyright; do
    [[ -f $unpacked/$file ]] || fail "the archive has no $file"
done
[[ -x $unpacked/tonvale ]] || fail "the archive's app is not executable"
load_vst3 "$unpacked/Tonvale.vst3"
ln -s "$unpacked/Tonvale.lv2" "$scratch/lv2/"
LV2_PATH=$scratch/lv2 lv2ls | grep -qxF "$lv2_uri" || fail "lv2ls does not find the archive's LV2 bundle"

echo "== cmake --install under another prefix"
DESTDIR=$scratch/destdir cmake --install build-release --prefix /opt/tonvale >/dev/null
[[ $(ls "$scratch/destdir") == opt ]] || fail "cmake --install wrote outside the prefix"
for path in lib/vst3/Tonvale.vst3/Contents/x86_64-linux/Tonvale.so lib/lv2/Tonvale.lv2/manifest.ttl bin/tonvale \
    "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
    "share/icons/hicolor/scalable/apps/$app_id.svg" "share/icons/hicolor/48x48/apps/$app_id.png" \
    share/man/man1/tonvale.1 share/doc/tonvale/README.md share/doc/tonvale/LICENSE \
    share/doc/tonvale/fonts/Anton-OFL.txt; do
    [[ -f $scratch/destdir/opt/tonvale/$path ]] || fail "cmake --install put no $path under the prefix"
done

# A player who has 1.1.0 installs the new package over it with apt. The
# packaging has not changed since 1.1.0, so 1.1.0's package is this one's
# files under 1.1.0's version; what is checked is that apt takes the new one
# as an upgrade and dpkg replaces the old one's files.
echo "== installing $deb over 1.1.0"
old_version=1.1.0-1
old_deb=$scratch/tonvale_${old_version}_amd64.deb
dpkg-deb -R "$deb" "$scratch/old-package"
sed -i "s/^Version: .*/Version: $old_version/" "$scratch/old-package/DEBIAN/control"
dpkg-deb --root-owner-group -b "$scratch/old-package" "$old_deb" >/dev/null
rm -rf "$scratch/old-package"
dpkg --compare-versions "$package_version" gt "$old_version" || fail "$package_version is not newer than $old_version"
apt_get install "$old_deb"
[[ $(dpkg-query -W -f='${Version}' tonvale) == "$old_version" ]] || fail "the stand-in for 1.1.0 did not install"
upgrade=$(apt-get -s install "./$deb" 2>&1) || true
grep -q "^Inst tonvale \[$old_version\] ($package_version " <<<"$upgrade" || {
    echo "$upgrade" >&2
    fail "apt does not take $deb as an upgrade of $old_version"
}
apt_get install "./$deb"
[[ $(dpkg-query -W -f='${Version}' tonvale) == "$package_version" ]] || fail "the installed version is not $package_version"
dpkg -V tonvale || fail "the upgraded package's files are not its own"

load_vst3 /usr/lib/vst3/Tonvale.vst3
bash tests/packaging/check_installed.sh || fail "the installed package"

desktop_file=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop_file" || fail "desktop-file-validate"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"

# The icon the desktop entry names, at each size, as large as its folder says.
icon=$(sed -n 's/^Icon=//p' "$desktop_file")
for size in 16 22 24 32 48 64 128 256 512; do
    png=/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    dimensions=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }')
    [[ $dimensions == "${size}x${size}" ]] || fail "$png is ${dimensions:-missing}"
done
grep -q "<svg" "/usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "no scalable icon"

echo "== removing the package"
bash tests/packaging/remove_and_check.sh || fail "the purge"

if ((failures > 0)); then
    echo "$failures packaging check(s) failed" >&2
    exit 1
fi
echo "Packaging checks passed: $deb, dist/$archive_name.tar.gz"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the arm64 Debian package that `scripts/package.sh arm64` left in dist/,
# on this amd64 machine: lintian, with the amd64 package's overrides; the same
# files as the amd64 package (the VST3 binary's folder named for aarch64), its
# binaries all for ARM aarch64; apt resolving its dependencies and
# recommendations on an arm64 Debian 12 with nothing installed, as on a fresh
# Raspberry Pi; then apt installing it here beside the amd64 system through
# multiarch, every library its binaries need found by the arm64 loader (under
# qemu-aarch64), the installed app opening its window; and at last its removal.
#   bash tests/packaging/check_arm64_package.sh
# Compares with dist/tonvale_<version>_amd64.deb, which scripts/package.sh
# builds when it is missing. What the check installed is removed again, even
# when a check fails; the arm64 libraries the build needs stay.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/setup.sh lintian file
bash scripts/arm64-deps.sh

package_version=$(dpkg-parsechangelog -l build-arm64/packaging/debian/changelog -S Version)
version=${package_version%-*}
deb=dist/tonvale_${version}_arm64.deb
amd64_deb=dist/tonvale_${version}_amd64.deb
[[ -f $deb ]] || { echo "no $deb: run bash scripts/package.sh arm64 first" >&2; exit 1; }
[[ -f $amd64_deb ]] || bash scripts/package.sh >/dev/null

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d)
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
apt_get() {
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -qq "$@"
}
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 ~ /^.i/ { print $2 }' | sort; }
tonvale_known() { dpkg-query -W -f='${Status}\n' 'tonvale:*' 2>/dev/null | grep -qv "not-installed"; }
cleanup() {
    # The package, and whatever its installation brought in.
    if [[ -f $scratch/before ]]; then
        if dpkg-query -W -f='${Status}' tonvale:arm64 2>/dev/null | grep -qv "not-installed"; then
            apt_get remove --purge tonvale:arm64 >/dev/null || true
        fi
        local added
        added=$(comm -13 "$scratch/before" <(installed_packages) || true)
        if [[ -n $added ]]; then
            # shellcheck disable=SC2086
            apt_get remove --purge $added >/dev/null || true
        fi
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

echo "== lintian"
lintian --fail-on error,warning "$deb" || fail "lintian"

echo "== the files, against the amd64 package's"
files_of() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's#/x86_64-linux/#/aarch64-linux/#' | sort; }
if ! difference=$(diff <(files_of "$amd64_deb") <(files_of "$deb")); then
    echo "$difference" >&2
    fail "the arm64 package's files are not the amd64 package's"
else
    echo "The same $(files_of "$deb" | wc -l) paths as $amd64_deb"
fi
dpkg-deb -x "$deb" "$scratch/arm64"
dpkg-deb -x "$amd64_deb" "$scratch/amd64"
elf_files() { (cd "$1" && find . -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF"' sh {} \; -print | sort); }
arm64_elves=$(elf_files "$scratch/arm64")
[[ $arm64_elves == "$(elf_files "$scratch/amd64" | sed 's#/x86_64-linux/#/aarch64-linux/#')" ]] ||
    fail "the binaries differ from the amd64 package's: $arm64_elves"
while read -r binary; do
    description=$(file -b "$scratch/arm64/$binary")
    echo "  $binary: ${description%%, BuildID*}"
    [[ $description == *"ARM aarch64"* ]] || fail "$binary is not for ARM aarch64"
done <<<"$arm64_elves"

# The Depends and Recommends, from Debian 12's arm64 archive alone: apt
# resolves as a native arm64 machine with an empty dpkg database would.
echo "== apt on an arm64 Debian 12 with nothing installed"
: >"$scratch/empty-status"
if ! simulation=$(apt-get -s -o APT::Architecture=arm64 -o APT::Architectures::=arm64 \
    -o Dir::State::status="$scratch/empty-status" install "./$deb" 2>&1) ||
    ! grep -q "^Inst tonvale " <<<"$simulation"; then
    echo "$simulation" >&2
    fail "apt cannot install the package on an arm64 Debian"
else
    echo "apt installs it with $(grep -c '^Inst ' <<<"$simulation") packages"
fi

echo "== installing $deb here through multiarch"
if tonvale_known; then
    # Both builds are the package "tonvale", which is not Multi-Arch: apt would
    # replace the one installed. Left to the simulation then.
    echo "tonvale is installed already ($(dpkg-query -W -f='${binary:Package} ' 'tonvale:*')): not installing beside it"
    apt-get -s install "./$deb" | grep -E '^(Inst|Remv) ' | sed 's/^/  /'
else
    installed_packages >"$scratch/before"
    apt_get install "./$deb" >/dev/null
    [[ $(dpkg-query -W -f='${Version}' tonvale:arm64) == "$package_version" ]] ||
        fail "the installed version is not $package_version"
    vst3_binary=/usr/lib/vst3/Tonvale.vst3/Contents/aarch64-linux/Tonvale.so
    binaries=(/usr/bin/tonvale "$vst3_binary" /usr/lib/lv2/Tonvale.lv2/tonvale_dsp.so /usr/lib/lv2/Tonvale.lv2/tonvale_ui.so)
    for binary in "${binaries[@]}"; do
        [[ -f $binary ]] || { fail "the package put no $binary"; continue; }
        # The arm64 loader lists what it finds, as on a Pi.
        libraries=$(qemu-aarch64 /lib/ld-linux-aarch64.so.1 --list "$binary" 2>&1) || fail "the arm64 loader cannot read $binary: $libraries"
        ! grep -q "not found" <<<"$libraries" || fail "libraries $binary needs are missing: $(grep "not found" <<<"$libraries")"
    done
    scripts/with-xvfb.sh bash tests/packaging/app_window.sh qemu-aarch64 /usr/bin/tonvale || fail "the installed app"
    echo "== removing the package"
    bash tests/packaging/remove_and_check.sh || fail "the purge"
fi

if ((failures > 0)); then
    echo "$failures arm64 packaging check(s) failed" >&2
    exit 1
fi
echo "arm64 packaging checks passed: $deb"

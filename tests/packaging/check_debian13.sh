#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian package on a minimal Debian 13 root and checks it as a
# Debian 13 user meets it: apt resolves its libraries from Debian 13 (where the
# t64 libraries stand in for the old names), its files are in place and find
# every library, lv2ls lists the plug-in, the app starts under Xvfb and stays
# up, Debian 13's Ardour 8 plays the installed VST3 and LV2 plug-ins through
# the session checks of tests/daw, and apt-get remove --purge leaves nothing.
#   bash tests/packaging/check_debian13.sh dist/tonvale_<version>_amd64.deb   (as root)
#   bash tests/packaging/check_debian13.sh --fetch   fetches ahead the base root
#        and the packages the checks install (into scripts/fresh-root.sh's cache)
# scripts/test-fresh.sh runs it on the package that its Debian 12 run built,
# having fetched ahead beside that run.
set -euo pipefail
cd "$(dirname "$0")/../.."

# What the checks install, after the package.
check_packages=(lilv-utils xvfb x11-utils python3 ardour lv2-dev sordi)

if [[ ${1:-} == --inside ]]; then
    deb=$2
    . /etc/os-release
    echo "== apt installs $(basename "$deb") on $PRETTY_NAME with none of its libraries"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -qq update
    apt-get -s install "$deb" | grep '^Inst ' | sed 's/^/  /'
    apt-get -o DPkg::Lock::Timeout=900 -y -qq install "$deb" >/dev/null

    echo "== what the checks need"
    bash scripts/setup.sh --only "${check_packages[@]}"

    echo "== the installed files"
    bash tests/packaging/check_installed.sh

    echo "== the app starts and stays up"
    scripts/with-xvfb.sh bash tests/packaging/app_window.sh tonvale

    echo "== Ardour 8 plays the installed plug-ins"
    python3 tests/daw/ardour_test.py --ardour 8 VST3 /usr/lib/vst3/Tonvale.vst3
    python3 tests/daw/ardour_test.py --ardour 8 LV2 /usr/lib/lv2/Tonvale.lv2

    echo "== removing the package"
    bash tests/packaging/remove_and_check.sh
    echo "Debian 13 checks passed"
    exit 0
fi

if [[ ${1:-} == --fetch ]]; then
    [[ $(id -u) -eq 0 ]] || { echo "this makes a root and mounts into it: run it as root" >&2; exit 1; }
    bash scripts/setup.sh --only mmdebstrap
    source scripts/fresh-root.sh
    root=/var/tmp/tonvale-debian13-fetch
    fresh_root_release "$root"
    rm -rf "$root"
    trap 'fresh_root_release "$root"; rm -rf "$root"' EXIT
    fresh_root_make trixie "$root"
    fresh_root_run "$root" bash -c 'apt-get -qq update && DEBIAN_FRONTEND=noninteractive \
        apt-get install --download-only -y -qq --no-install-recommends "$@" >/dev/null' fetch "${check_packages[@]}"
    echo "Debian 13: the base root and the checks' packages fetched"
    exit 0
fi

deb=$(realpath "$1")
[[ -f $deb ]] || { echo "no package at $1" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "this makes a root and mounts into it: run it as root" >&2; exit 1; }
bash scripts/setup.sh --only mmdebstrap
source scripts/fresh-root.sh

root=/var/tmp/tonvale-debian13
fresh_root_release "$root"
rm -rf "$root"
trap 'fresh_root_release "$root"; rm -rf "$root"' EXIT
fresh_root_make trixie "$root"

# Only what the checks run, and the package, go in.
checks=$root/root/tonvale
mkdir -p "$checks/scripts" "$checks/tests"
cp scripts/setup.sh scripts/with-xvfb.sh "$checks/scripts/"
cp -R tests/daw tests/packaging "$checks/tests/"
cp "$deb" "$root/root/"
fresh_root_run "$root" bash /root/tonvale/tests/packaging/check_debian13.sh --inside "/root/$(basename "$deb")"

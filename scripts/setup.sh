#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build and the tests need on a Debian machine, once.
# Quiet when everything is already there. Callers name further packages as
# arguments (scripts/test.sh adds Ardour, for the DAW tests); none of them
# brings its recommended packages. With --only, just the named packages.
set -euo pipefail

# ccache: a compiler cache, which the build uses when it is there.
packages=(
    juce-modules-source
    ccache
    cmake
    ninja-build
    g++
    pkg-config
    dpkg-dev
    git
    python3
    libgtest-dev
    libbenchmark-dev
    libexpat1-dev
    xvfb
    x11-utils
    libxtst-dev
    lilv-utils
    lv2-dev
    liblilv-dev
    sordi
)
if [[ ${1:-} == --only ]]; then
    shift
    packages=()
fi
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    # Waits for another apt or dpkg run on the machine instead of failing.
    wait_for_lock=(-o DPkg::Lock::Timeout=900)
    "${sudo_cmd[@]}" apt-get "${wait_for_lock[@]}" update -qq
    "${sudo_cmd[@]}" apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

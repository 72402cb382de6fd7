#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the arm64 cross build (cmake/aarch64-linux-gnu.cmake) and its
# tests under qemu-aarch64 need, from Debian's archive, once; quiet when all
# is there:   bash scripts/arm64-deps.sh
# Debian's cross compiler, qemu-user, and the arm64 libraries beside the
# machine's own through multiarch: their headers, pkg-config files and
# libraries to link, and the libraries the emulated programs load.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "Adding the arm64 architecture to dpkg"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi

arm64_packages=(
    # The C++ runtime, for the emulated programs and dpkg-shlibdeps.
    libstdc++6
    # pkg-config's arm64 personality (aarch64-linux-gnu-pkg-config).
    pkgconf
    # What the plug-ins and the app compile and link against; JUCE opens the
    # X libraries with dlopen, but compiles against their headers.
    libexpat1-dev
    libasound2-dev
    libfreetype-dev
    libpng-dev
    libjpeg-dev
    libx11-dev
    libxext-dev
    libxinerama-dev
    libxrandr-dev
    libxcursor-dev
    libxrender-dev
    libxcomposite-dev
    lv2-dev
    # The tests: GoogleTest, the lilv host, the X11 input the hosts use.
    libgtest-dev
    liblilv-dev
    libxtst-dev
)
# setup.sh adds apt-get update before installing anything missing, which also
# reads the arm64 lists the first time.
bash scripts/setup.sh crossbuild-essential-arm64 qemu-user "${arm64_packages[@]/%/:arm64}"

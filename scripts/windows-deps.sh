#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the static libraries the Windows build links, from Debian's own
# source packages, for x86_64-w64-mingw32:   windows-deps.sh <folder>
#   <folder>/prefix   libpng, expat and GoogleTest (headers, libraries, CMake files)
#   <folder>/jpeg     libjpeg-turbo, apart: only the image loader sees its headers
#   <folder>/licences the copyright files of what the binaries carry
# zlib comes from Debian's libz-mingw-w64-dev. Nothing is rebuilt once built.
# apt reads a source list and keeps its lists inside <folder>: the machine's
# apt configuration is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev

folder=$(realpath -m "${1:?usage: windows-deps.sh <folder>}")
done_marker="$folder/.built"
if [[ -f "$done_marker" ]]; then
    exit 0
fi
mkdir -p "$folder"
cd "$folder"

# The machine's own mirror, as its apt configuration names it.
mirror=$(grep -rhoE '(https?://[^ ]*/debian)/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null \
    | head -n1 | tr -d ' ' || true)
mirror=${mirror%/}
mirror=${mirror:-http://deb.debian.org/debian}
mkdir -p apt/lists/partial
cat >apt/sources.list <<EOF
deb-src $mirror bookworm main
deb-src $mirror bookworm-updates main
deb-src ${mirror}-security bookworm-security main
EOF
apt_options=(
    -o "Dir::Etc::SourceList=$folder/apt/sources.list"
    -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$folder/apt/lists"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o "APT::Sandbox::User=$(id -un)"
)
apt-get "${apt_options[@]}" update -qq

# The newest version whose source downloads: a security update can be listed
# before its source reaches the mirror.
fetch_source() {
    local package=$1 version
    # A run stopped while unpacking (scripts/test.sh stops builds it runs
    # beside the stages) leaves no marker, and the next fetches again.
    if [[ -f "$folder/src/.$package.fetched" ]]; then
        return
    fi
    mkdir -p "$folder/src"
    rm -rf "${folder:?}/src/$package"[-_]*
    for version in $(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -Vru); do
        if (cd "$folder/src" && apt-get "${apt_options[@]}" source -qq "$package=$version" >/dev/null 2>&1); then
            touch "$folder/src/.$package.fetched"
            echo "windows-deps: $package $version"
            return
        fi
        rm -rf "${folder:?}/src/$package"[-_]*
    done
    echo "windows-deps: no version of $package could be downloaded" >&2
    return 1
}

fetch_source libpng1.6
fetch_source libjpeg-turbo
fetch_source expat

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
zlib=/usr/x86_64-w64-mingw32
configure() {
    local name=$1 source=$2 prefix=$3
    shift 3
    cmake -S "$source" -B "$folder/build/$name" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
}
compile() {
    cmake --build "$folder/build/$1" -j2 >/dev/null
    cmake --install "$folder/build/$1" >/dev/null
}
build() {
    configure "$@"
    compile "$1"
}

build libpng "$(ls -d src/libpng1.6-*/)" "$folder/prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a"
# Without SIMD: no assembler needed, and the plug-in decodes no JPEG images.
build libjpeg "$(ls -d src/libjpeg-turbo-*/)" "$folder/jpeg" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# JUCE's loader reads the library's internal declarations too; Debian's
# libjpeg62-turbo-dev installs them as well.
cp "$(ls -d src/libjpeg-turbo-*/)jpegint.h" jpeg/include/
configure expat "$(ls -d src/expat-*/)expat" "$folder/prefix" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
# Debian builds expat with autotools, whose config header defines XML_DTD as 1;
# its security patches test that value, which CMake's header leaves empty.
sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$folder/build/expat/expat_config.h"
compile expat
build googletest /usr/src/googletest "$folder/prefix" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON

mkdir -p licences
cp "$(ls -d src/libpng1.6-*/)debian/copyright" licences/libpng.copyright
cp "$(ls -d src/libjpeg-turbo-*/)debian/copyright" licences/libjpeg-turbo.copyright
cp "$(ls -d src/expat-*/)debian/copyright" licences/expat.copyright
cp /usr/share/doc/libz-mingw-w64/copyright licences/zlib.copyright
# The C and C++ runtimes and the threads library, linked in statically.
cp /usr/share/doc/gcc-mingw-w64-base/copyright licences/gcc-runtime.copyright
cp /usr/share/doc/mingw-w64-common/copyright licences/mingw-w64-runtime.copyright
touch "$done_marker"

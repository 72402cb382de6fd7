#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Tonvale in Release with Debian's hardening flags and leaves in dist/:
#   package.sh         tonvale_<version>_amd64.deb             built with debhelper
#                      tonvale-<version>-linux-x86_64.tar.gz   the bundles and the app, to copy by hand
#   package.sh arm64   tonvale_<version>_arm64.deb             cross-built for arm64 (a
#                      Raspberry Pi's 64-bit Debian) in build-arm64/, its build-time
#                      tools run under qemu-aarch64 (scripts/arm64-deps.sh installs both)
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-amd64}
bash scripts/setup.sh debhelper git
case $arch in
    amd64)
        # The build that scripts/build.sh installs from, if it is there.
        build_dir=build-release
        bash scripts/configure-release.sh
        ;;
    arm64)
        bash scripts/arm64-deps.sh
        build_dir=build-arm64
        bash scripts/configure-release.sh arm64
        # debhelper's steps for arm64: its strip, and dpkg-shlibdeps reading
        # the arm64 libraries installed through multiarch.
        eval "$(CC=aarch64-linux-gnu-gcc dpkg-architecture -a arm64 -s)"
        ;;
    *)
        echo "usage: package.sh [arm64]" >&2
        exit 2
        ;;
esac
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
cmake --build "$build_dir" --target Tonvale_VST3 TonvaleLv2Bundle Tonvale_Standalone TonvaleIcons

# The .deb: debhelper's own steps over what `cmake --install` puts in place.
work="$build_dir/deb"
rm -rf "$work"
mkdir -p "$work/debian"
cp "$build_dir"/packaging/debian/{control,changelog} packaging/debian/{copyright,tonvale.lintian-overrides} "$work/debian/"
DESTDIR="$PWD/$work/debian/tonvale" cmake --install "$build_dir" >/dev/null

package_version=$(dpkg-parsechangelog -l "$work/debian/changelog" -S Version)
version=${package_version%-*}
juce_version=$(dpkg-query -W -f='${source:Version}' juce-modules-source)
deb="tonvale_${version}_${arch}.deb"
mkdir -p dist
rm -f "dist/$deb"
(
    cd "$work"
    # The README and the licence texts: the copyright file carries them all.
    rm -f debian/tonvale/usr/share/doc/tonvale/LICENSE
    rm -rf debian/tonvale/usr/share/doc/tonvale/fonts
    dh_installdocs
    dh_installchangelogs
    dh_lintian
    dh_strip --no-automatic-dbgsym
    dh_compress
    dh_fixperms
    dh_shlibdeps
    dh_installdeb
    dh_gencontrol -- "-Vjuce:BuiltUsing=juce (= $juce_version)"
    dh_md5sums
    dh_builddeb --destdir=../../dist --filename="$deb"
)

if [[ $arch != amd64 ]]; then
    echo
    echo "Package: dist/$deb"
    exit 0
fi

# The archive: the same stripped files, in one folder named like it.
name="tonvale-${version}-linux-x86_64"
staged="$work/debian/tonvale/usr"
archive_root="$build_dir/archive/$name"
rm -rf "$build_dir/archive"
mkdir -p "$archive_root/licences"
cp -R "$staged/lib/vst3/Tonvale.vst3" "$staged/lib/lv2/Tonvale.lv2" "$staged/bin/tonvale" "$archive_root/"
cp LICENSE packaging/INSTALL "$archive_root/"
cp resources/*-OFL.txt packaging/debian/copyright "$archive_root/licences/"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    -C "$build_dir/archive" -cf - "$name" | gzip -9n >"dist/$name.tar.gz"

echo
echo "Package: dist/$deb"
echo "Archive: dist/$name.tar.gz"

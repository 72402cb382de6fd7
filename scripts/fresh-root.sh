# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that try Tonvale on a machine with nothing on it: a
# minimal Debian root (mmdebstrap's minbase variant) of a given release, made
# from the archive this machine's own apt sources name, entered with chroot.
#   fresh_root_make SUITE DIR     unpacks a new root of SUITE into DIR
#   fresh_root_run DIR COMMAND…   runs COMMAND as root inside, with a clean environment
#   fresh_root_release DIR        ends what still runs inside and unmounts all
# A caller releases each root it made in an EXIT trap, so that a failed stage or
# a stopped run leaves no mount behind.
# The base roots and apt's downloads are kept in $TONVALE_FRESH_CACHE
# (/var/cache/tonvale-fresh by default) between runs; a base older than a week
# is made anew, and without the cache everything is fetched again.

fresh_cache=${TONVALE_FRESH_CACHE:-/var/cache/tonvale-fresh}

# The machine's apt sources, one file each, with its release's name turned into
# SUITE's: the same archive and the same update and security suites.
fresh_root_sources() {
    local suite=$1 out=$2 host_suite file index=0
    host_suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$out"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] && grep -q '^[^#[:space:]]' "$file" || continue
        index=$((index + 1))
        sed "s/\b$host_suite\b/$suite/g" "$file" >"$out/$index-$(basename "$file")"
    done
    ((index > 0)) || { echo "this machine's apt has no sources to make a root from" >&2; return 1; }
}

fresh_root_make() {
    local suite=$1 root=$2 base=$fresh_cache/$1-minbase.tar
    mkdir -p "$fresh_cache/apt-$suite"
    find "$fresh_cache" -maxdepth 1 -name "$suite-minbase.tar" -mtime +7 -delete
    if [[ ! -s $base ]]; then
        echo "== making a minimal Debian $suite root"
        local sources
        sources=$(mktemp -d)
        fresh_root_sources "$suite" "$sources"
        mmdebstrap --quiet --variant=minbase --format=tar "$suite" "$base.part" "$sources"/*
        rm -rf "$sources"
        mv "$base.part" "$base"
    fi
    mkdir -p "$root"
    tar --numeric-owner -xpf "$base" -C "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # No service starts inside a root that nothing boots.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    # What apt fetches is kept for the next run.
    mount --bind "$fresh_cache/apt-$suite" "$root/var/cache/apt/archives"
    mount -t proc proc "$root/proc"
    # /dev with /dev/pts and /dev/shm; slave mounts, so that unmounting them
    # here never reaches the machine's own.
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
    mount --rbind /sys "$root/sys"
    mount --make-rslave "$root/sys"
}

fresh_root_run() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${CI:+CI=$CI} "$@"
}

fresh_root_release() {
    local root=$1 proc pid target
    [[ -d $root ]] || return 0
    root=$(realpath "$root")
    # Whatever still runs inside (an X server, wineserver) would keep the mounts busy.
    for _ in 1 2 3; do
        local found=false
        for proc in /proc/[0-9]*; do
            pid=${proc#/proc/}
            [[ $(readlink "$proc/root" 2>/dev/null) == "$root" ]] || continue
            kill -KILL "$pid" 2>/dev/null && found=true
        done
        $found || break
        sleep 1
    done
    for target in sys dev proc var/cache/apt/archives root/.cache/ccache; do
        if mountpoint -q "$root/$target"; then
            umount -R "$root/$target" 2>/dev/null || umount -R -l "$root/$target"
        fi
    done
}

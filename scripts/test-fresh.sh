#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tries the committed HEAD as a newcomer's machine meets it, from nothing:
#   1. a minimal Debian 12 root, made from the archive this machine's apt
#      names; the commit cloned into it; the README's first two commands (build
#      and install, then every test) run there as written, in order, as root;
#   2. the Debian package that run built, installed and checked on a minimal
#      Debian 13 root (tests/packaging/check_debian13.sh).
#   bash scripts/test-fresh.sh     (as root; CI runs this)
# Uncommitted changes are not in the clone. Each stage's time is printed at
# the end. A failed run leaves its root in /var/tmp/tonvale-fresh for a look;
# the next run clears it.
# What it may keep between runs, each used when it is there and never needed:
#   TONVALE_FRESH_CACHE  the base roots and apt's downloads (scripts/fresh-root.sh)
#   TONVALE_CCACHE_DIR   the compiler cache, handed into the Debian 12 root as
#                        its ~/.cache/ccache (/var/cache/tonvale-ccache by default)
# Both pointed at empty folders give a run from nothing. With
# TONVALE_FRESH_LOGS naming a folder, each build's ninja log and each suite's
# ctest log are kept there.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) -ne 0 ]]; then
    echo "scripts/test-fresh.sh makes roots and mounts into them: run it as root" >&2
    exit 1
fi

bash scripts/setup.sh --only mmdebstrap git
source scripts/fresh-root.sh

work=/var/tmp/tonvale-fresh
root=$work/debian12
fresh_root_release "$root"
rm -rf "$work"
mkdir -p "$work"
# Debian 13's base root and its checks' packages are fetched beside the
# Debian 12 run, while it compiles; its stage waits for them.
fetch_pid=
stop_fetch() {
    [[ -n $fetch_pid ]] || return 0
    kill -TERM -- "-$fetch_pid" 2>/dev/null || true
    wait "$fetch_pid" 2>/dev/null || true
    fetch_pid=
}
trap 'stop_fetch; fresh_root_release "$root"' EXIT
setsid bash tests/packaging/check_debian13.sh --fetch >"$work/debian13-fetch.log" 2>&1 </dev/null &
fetch_pid=$!

source scripts/stages.sh
started=$SECONDS

# The README's code blocks, the first one numbered 1.
readme_block() {
    awk -v want="$1" '/^```/ { if (inside) { inside = 0; done++ } else inside = 1; next }
        inside && done == want - 1' README.md
}

run_readme_block() {
    local block
    block=$(readme_block "$1")
    [[ -n $block ]] || { echo "the README has no code block $1" >&2; return 1; }
    printf '%s\n' "$block" | sed 's/^/  $ /'
    fresh_root_run "$root" bash -e -c "cd /root/tonvale
$block"
}

ccache_dir=${TONVALE_CCACHE_DIR:-/var/cache/tonvale-ccache}
hand_in_ccache() {
    mkdir -p "$ccache_dir" "$root/root/.cache/ccache"
    mount --bind "$ccache_dir" "$root/root/.cache/ccache"
}
stage "Debian 12 root" fresh_root_make bookworm "$root"
hand_in_ccache
git clone --quiet --no-hardlinks "$PWD" "$root/root/tonvale"
git -C "$root/root/tonvale" checkout --quiet --detach "$(git rev-parse HEAD)"
echo "Cloned $(git log -1 --format='%h %s') into the root"

stage "README, first command: build and install" run_readme_block 1
stage "README, second command: every test" run_readme_block 2

# What each build compiled and how long each test took, kept beside the run
# when TONVALE_FRESH_LOGS names a folder: ninja's log of every build folder
# and ctest's log of every suite.
if [[ -n ${TONVALE_FRESH_LOGS:-} ]]; then
    mkdir -p "$TONVALE_FRESH_LOGS"
    for dir in "$root"/root/tonvale/build*/; do
        name=$(basename "$dir")
        [[ -f $dir/.ninja_log ]] && cp "$dir/.ninja_log" "$TONVALE_FRESH_LOGS/$name.ninja_log"
        [[ -f $dir/Testing/Temporary/LastTest.log ]] && cp "$dir/Testing/Temporary/LastTest.log" "$TONVALE_FRESH_LOGS/$name.LastTest.log"
    done
fi

debs=("$root"/root/tonvale/dist/tonvale_*_amd64.deb)
[[ -f ${debs[0]} ]] || { echo "the tests left no Debian package in dist/" >&2; exit 1; }
mkdir -p "$work/dist"
cp "${debs[0]}" "$work/dist/"
fresh_root_release "$root"
rm -rf "$root"
trap 'stop_fetch' EXIT

debian13() {
    local status=0
    wait "$fetch_pid" || status=$?
    fetch_pid=
    # Fetching ahead only saves time: what it did not fetch, the check fetches.
    ((status == 0)) || { echo "fetching ahead for Debian 13 failed ($status):"; tail -n 20 "$work/debian13-fetch.log"; }
    bash tests/packaging/check_debian13.sh "$1"
}
stage "Debian 13: the package" debian13 "$work/dist/$(basename "${debs[0]}")"
trap - EXIT

echo
echo "Fresh-root run passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s:"
stage_times
rm -rf "$work"

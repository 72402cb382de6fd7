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
trap 'fresh_root_release "$root"' EXIT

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

stage "Debian 12 root" fresh_root_make bookworm "$root"
git clone --quiet --no-hardlinks "$PWD" "$root/root/tonvale"
git -C "$root/root/tonvale" checkout --quiet --detach "$(git rev-parse HEAD)"
echo "Cloned $(git log -1 --format='%h %s') into the root"

stage "README, first command: build and install" run_readme_block 1
stage "README, second command: every test" run_readme_block 2

debs=("$root"/root/tonvale/dist/tonvale_*_amd64.deb)
[[ -f ${debs[0]} ]] || { echo "the tests left no Debian package in dist/" >&2; exit 1; }
mkdir -p "$work/dist"
cp "${debs[0]}" "$work/dist/"
fresh_root_release "$root"
rm -rf "$root"
trap - EXIT

stage "Debian 13: the package" bash tests/packaging/check_debian13.sh "$work/dist/$(basename "${debs[0]}")"

echo
echo "Fresh-root run passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s:"
stage_times
rm -rf "$work"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Removes the installed package with apt-get remove --purge and checks that it
# left nothing behind: no file it installed, no empty folder that no other
# package owns, and dpkg no longer knows it.
#   bash tests/packaging/remove_and_check.sh
set -euo pipefail

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
installed_files=$(dpkg-query -L tonvale)
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -qq \
    remove --purge tonvale >/dev/null

failures=0
if dpkg-query -W -f='${Status}' tonvale 2>/dev/null | grep -qv "not-installed"; then
    echo "FAIL: dpkg still knows tonvale after the purge" >&2
    failures=$((failures + 1))
fi
while read -r path; do
    if [[ -d $path ]]; then
        if [[ -z $(ls -A "$path") ]] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
            echo "FAIL: left behind: $path" >&2
            failures=$((failures + 1))
        fi
    elif [[ -e $path || -L $path ]]; then
        echo "FAIL: left behind: $path" >&2
        failures=$((failures + 1))
    fi
done <<<"$installed_files"
((failures == 0)) || exit 1
echo "apt-get remove --purge left nothing of tonvale behind"

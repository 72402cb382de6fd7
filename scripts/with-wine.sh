#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Debian's wine64, headless:  with-wine.sh program.exe [args...]
# The Wine prefix is WINEPREFIX, or else "wine" in the build folder the
# program lies in (never ~/.wine); it is made on first use. Without a
# display, the program gets a private Xvfb (scripts/with-xvfb.sh), and
# everything Wine started in the prefix has ended before it goes.
set -euo pipefail

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

if [[ -z "${WINEPREFIX:-}" ]]; then
    folder=$(dirname "$(realpath -m "$1")")
    while [[ "$folder" != / && ! -f "$folder/CMakeCache.txt" ]]; do
        folder=$(dirname "$folder")
    done
    [[ -f "$folder/CMakeCache.txt" ]] || { echo "with-wine.sh: set WINEPREFIX" >&2; exit 2; }
    WINEPREFIX="$folder/wine"
fi
export WINEPREFIX
export WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or browser engine: Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [[ -z "${DISPLAY:-}" ]]; then
    status=0
    "$(dirname "$0")/with-xvfb.sh" bash -c '"$0" "$@"; status=$?; '"$wineserver"' -w; exit $status' "$0" "$@" \
        || status=$?
    exit "$status"
fi

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$WINEPREFIX"
    # One prefix made once, however many programs start at the same time.
    flock "$WINEPREFIX/.made.lock" bash -c '[[ -f "$WINEPREFIX/system.reg" ]] || "$0" wineboot -u >/dev/null 2>&1' "$wine"
    "$wineserver" -w
fi

exec "$wine" "$@"

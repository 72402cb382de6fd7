#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the app on the current X display, through the command before it if
# any (an emulator), and checks that a window named "Tonvale" shows and that
# the app stays up a few seconds more:
#   scripts/with-xvfb.sh bash tests/arm64/app_window.sh [qemu-aarch64] path/to/Tonvale
# The arm64 build's ctest registers it (AppWindow).
set -euo pipefail

[[ -n ${DISPLAY:-} ]] || { echo "app_window.sh: no X display (run it under scripts/with-xvfb.sh)" >&2; exit 2; }
log=$(mktemp)
"$@" >"$log" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; rm -f "$log"' EXIT

has_window() { xwininfo -root -tree 2>/dev/null | grep -q '"Tonvale"'; }
# An emulated app takes some seconds to start.
for _ in $(seq 1200); do
    has_window && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if ! has_window; then
    cat "$log"
    echo "FAIL: no Tonvale window" >&2
    exit 1
fi
sleep 3
if ! kill -0 "$app" 2>/dev/null; then
    cat "$log"
    echo "FAIL: the app did not stay up" >&2
    exit 1
fi
xwininfo -root -tree | grep '"Tonvale"' | head -n 1
echo "The app opened its window and stayed up"

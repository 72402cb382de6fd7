#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the app on the current X display, through the command before it if
# any (an emulator), with a HOME of its own, and checks that a window named
# "Tonvale" shows and that the app stays up a few seconds more:
#   scripts/with-xvfb.sh bash tests/packaging/app_window.sh [qemu-aarch64] path/to/Tonvale
# The arm64 build's ctest registers it (AppWindow); the package checks run it
# on the installed app.
set -euo pipefail

[[ -n ${DISPLAY:-} ]] || { echo "app_window.sh: no X display (run it under scripts/with-xvfb.sh)" >&2; exit 2; }
scratch=$(mktemp -d)
log=$scratch/app.log
# A HOME of its own: no settings another run of the app saved.
mkdir "$scratch/home"
HOME=$scratch/home "$@" >"$log" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; rm -rf "$scratch"' EXIT

# The tree read whole before it is searched: grep -q stopping early would
# fail the pipe.
window() {
    local tree
    tree=$(xwininfo -root -tree 2>/dev/null) || return 1
    grep -m1 '"Tonvale"' <<<"$tree"
}
exited() {
    local status=0
    wait "$app" || status=$?
    echo "the app ended with status $status" >&2
}
# An emulated app takes some seconds to start.
for _ in $(seq 1200); do
    window >/dev/null && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if ! window >/dev/null; then
    cat "$log"
    kill -0 "$app" 2>/dev/null || exited
    xwininfo -root -tree >&2 || true
    echo "FAIL: no Tonvale window" >&2
    exit 1
fi
sleep 3
if ! kill -0 "$app" 2>/dev/null; then
    cat "$log"
    exited
    echo "FAIL: the app did not stay up" >&2
    exit 1
fi
window
echo "The app opened its window and stayed up"

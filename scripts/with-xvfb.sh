#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command against a private Xvfb display:  with-xvfb.sh command [args...]
# With TONVALE_STACKS_AFTER=seconds, a command still running after that long
# has every thread's stack printed (gdb), so a hang leaves its evidence in the
# log before the test's timeout kills it.
# JUCE's X11 code looks some window-manager atoms up only if they already
# exist, and Xvfb has no window manager to create them, so they are created
# here first.
# Tests run side by side, each with a display of its own: one Xvfb at a time
# picks its number, so that two never race for one number's sockets. The
# numbers start at 10: JUCE opens ":0.0" when DISPLAY is unset, and an
# in-process test running beside would reach a test's private :0 and lose it
# when that test ended (as it did under ctest -j2).
set -euo pipefail

display_file=$(mktemp)
exec {start_lock}>"${TMPDIR:-/tmp}/tonvale-xvfb-start.lock"
flock "$start_lock"
xvfb_pid=
trap '[[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for number in $(seq 10 99); do
    [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]] && continue
    # Ready once it writes its number back.
    Xvfb ":$number" -displayfd 3 -noreset -nolisten tcp -screen 0 1600x1200x24 3>"$display_file" 2>/dev/null \
        {start_lock}>&- &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [[ -s "$display_file" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    [[ -s "$display_file" ]] && break
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
flock --unlock "$start_lock"
exec {start_lock}>&-
[[ -s "$display_file" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"

for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_STATE WM_CHANGE_STATE _NET_WM_PING \
    _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL \
    _NET_FRAME_EXTENTS _NET_WORKAREA _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS; do
    xprop -root -f "tonvale$atom" 32a -set "tonvale$atom" "$atom" >/dev/null
done

if [[ -z "${TONVALE_STACKS_AFTER:-}" ]] || ! command -v gdb >/dev/null; then
    "$@"
    exit
fi

"$@" &
command_pid=$!
(
    for _ in $(seq "$TONVALE_STACKS_AFTER"); do
        sleep 1 </dev/null >/dev/null 2>&1
        kill -0 "$command_pid" 2>/dev/null || exit 0
    done
    echo "with-xvfb.sh: still running after $TONVALE_STACKS_AFTER s; the stack of every thread:" >&2
    gdb -p "$command_pid" -batch -ex "info threads" -ex "thread apply all bt" </dev/null >&2 2>&1 || true
) &
watcher_pid=$!
status=0
wait "$command_pid" || status=$?
kill "$watcher_pid" 2>/dev/null || true
exit "$status"

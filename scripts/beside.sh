# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts/test.sh: work that runs beside the stages, on what they
# leave idle (a test waiting on a window or a DAW, a fuzzer's one core).
#   beside_start NAME COMMAND…   starts COMMAND in the background, in a process
#                                group of its own, its output in
#                                build-logs/beside-NAME.log; one at a time
#   beside_stop                  stops it, if it still runs (ninja removes the
#                                object it was writing), and reports nothing
#   beside_wait                  waits for it to end, and fails, printing its
#                                log, if it failed
# A stage that needs what the work beside makes stops it and carries it on in
# the foreground: a build stopped halfway resumes where it was.
beside_pid=
beside_name=

beside_start() {
    beside_stop
    beside_name=$1
    shift
    mkdir -p build-logs
    echo "Beside the stages: $beside_name (build-logs/beside-$beside_name.log)"
    setsid "$@" >"build-logs/beside-$beside_name.log" 2>&1 </dev/null &
    beside_pid=$!
}

beside_stop() {
    [[ -n $beside_pid ]] || return 0
    kill -TERM -- "-$beside_pid" 2>/dev/null || true
    wait "$beside_pid" 2>/dev/null || true
    # Until the whole group has gone: a ninja still writing its logs would
    # meet the stage's own ninja in the same folder.
    while kill -0 -- "-$beside_pid" 2>/dev/null; do
        sleep 0.1
    done
    beside_pid=
}

beside_wait() {
    [[ -n $beside_pid ]] || return 0
    local status=0
    wait "$beside_pid" || status=$?
    beside_pid=
    if ((status != 0)); then
        echo "$beside_name, beside the stages, failed ($status):" >&2
        cat "build-logs/beside-$beside_name.log" >&2
        return "$status"
    fi
}

trap beside_stop EXIT

# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run the tests in stages:
#   stage NAME COMMAND…   runs COMMAND under a heading and notes how long it took
#   stage_times           lists every stage's time
timings=()
stage() {
    local name=$1 from=$SECONDS
    shift
    echo
    echo "=== $name"
    "$@"
    local took="$(((SECONDS - from) / 60)) min $(((SECONDS - from) % 60)) s"
    timings+=("$(printf '%-44s %s' "$name" "$took")")
    echo "--- $name: $took"
}

stage_times() {
    printf '  %s\n' "${timings[@]}"
}

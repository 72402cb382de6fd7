# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run the tests in stages:
#   stage NAME COMMAND…   runs COMMAND under a heading and notes how long it took
#   step NAME COMMAND…    runs a part of a stage (its build, its tests) and
#                         notes its time under the stage's, also from a script
#                         that the stage runs
#   stage_times           lists every stage's time, each with its steps
# The times go to the file TONVALE_STAGE_TIMES names, which the first script
# to source this makes, so that the scripts a stage runs report into it.
if [[ -z ${TONVALE_STAGE_TIMES:-} ]]; then
    TONVALE_STAGE_TIMES=$(mktemp)
    export TONVALE_STAGE_TIMES
fi

tonvale_took() {
    echo "$(($1 / 60)) min $(($1 % 60)) s"
}

stage() {
    local name=$1 from=$SECONDS
    shift
    echo
    echo "=== $name"
    : >"$TONVALE_STAGE_TIMES.steps"
    "$@"
    local took
    took=$(tonvale_took $((SECONDS - from)))
    {
        printf '%-48s %s\n' "$name" "$took"
        cat "$TONVALE_STAGE_TIMES.steps"
    } >>"$TONVALE_STAGE_TIMES"
    : >"$TONVALE_STAGE_TIMES.steps"
    echo "--- $name: $took"
}

step() {
    local name=$1 from=$SECONDS
    shift
    "$@"
    local took
    took=$(tonvale_took $((SECONDS - from)))
    printf '  %-46s %s\n' "$name" "$took" >>"$TONVALE_STAGE_TIMES.steps"
    echo "--- $name: $took"
}

stage_times() {
    sed 's/^/  /' "$TONVALE_STAGE_TIMES"
}

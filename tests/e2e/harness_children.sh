#!/usr/bin/env bash
# The harness judges and signals its children by their id and the start time beside it: a child
# that ended counts as ended even once another process holds its id, and that process is never
# signalled, neither while the test runs nor when the harness cleans up at its exit.
#   harness_children.sh
set -euo pipefail
source "$(dirname "$0")/harness.sh"

# The harness's record of a child whose id a stranger has taken since: the stranger's id, with
# a start time other than its own.
adopt_as_reused() {
    local state start
    read -r state start <<<"$(e2e_process "$1")"
    e2e_pids+=("$1")
    e2e_started[$1]=$((start - 1))
}

sleep 60 &
child=$!
e2e_track "$child"
e2e_running "$child" || e2e_fail "a child that runs is judged ended"
e2e_signal TERM "$child"
code=0
wait "$child" || code=$?
[ "$code" -eq 143 ] || e2e_fail "a running child was not ended by its signal (code $code)"
e2e_running "$child" && e2e_fail "a child that ended and was reaped is judged running"

sleep 60 &
stranger=$!
trap 'kill "$stranger" 2>/dev/null || true' EXIT
adopt_as_reused "$stranger"
e2e_running "$stranger" && e2e_fail "a process that took over a child's id is judged the child"
e2e_signal KILL "$stranger"
# The cleanup at the harness's exit, in a shell of its own.
(
    trap e2e_cleanup EXIT
    adopt_as_reused "$stranger"
)
[ -n "$(e2e_process "$stranger")" ] ||
    e2e_fail "the harness signalled a process that took over a child's id"
echo "children judged by id and start time; a process with a reused id left alone"

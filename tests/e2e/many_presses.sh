#!/usr/bin/env bash
# A thousand presses of "start", three thousand workers: every press is handled, the window
# still answers a press afterwards, and the close ends the program with code 0 within 10 s.
# A press is seen to be handled when the process gains the three threads it starts, and no more.
# The times are printed as figures, "name value unit"; only a very generous limit is checked.
#   many_presses.sh PROGRAM ARTEFACT_DIR THREADS_TO_SPARE [PRESSES]    (1000)
# THREADS_TO_SPARE (threads_to_spare.cpp) prints how many threads the program would start now
# beside the reserve of thread ids it leaves the machine, which these presses' workers must fit.
set -euo pipefail
source "$(dirname "$0")/harness.sh"
e2e_setup "$@"
[ $# -ge 3 ] || e2e_fail "usage: $0 PROGRAM ARTEFACT_DIR THREADS_TO_SPARE [PRESSES]"
presses=${4:-1000}
room=$("$3") || e2e_fail "$3 could not tell the threads to spare"
[ "$room" -ge $((3 * presses + 3)) ] ||
    e2e_skip "the machine has room for $room threads beside its reserve, not $((3 * presses + 3))"

e2e_start_x
e2e_launch
e2e_wait_window
e2e_wait_painted

# The main thread and the toolkit's own; from here on only presses add threads, three each, so
# that an extra thread cannot make up for a press that was missed.
threads=$(e2e_threads)
echo "threads_before_presses $threads count"
start=$(e2e_now_ms)
e2e_press_start "$presses" 1
sent=$(e2e_now_ms)
expected=$((threads + 3 * presses))
e2e_wait_threads "$expected" 120 ||
    e2e_fail "$presses presses started $(($(e2e_threads) - threads)) workers, not $((3 * presses))"
echo "presses_sent $((sent - start)) ms"
echo "presses_handled $(($(e2e_now_ms) - start)) ms"
[ "$(e2e_threads)" -eq "$expected" ] ||
    e2e_fail "$presses presses: $(e2e_threads) threads, not $expected," \
        "the $threads before them and 3 per press"

start=$(e2e_now_ms)
e2e_press_start
e2e_wait_threads $((expected + 3)) 30 ||
    e2e_fail "a press among $((3 * presses)) workers was not handled within 30 s"
echo "press_to_workers_among_$((3 * presses))_workers $(($(e2e_now_ms) - start)) ms"
[ "$(e2e_threads)" -eq $((expected + 3)) ] ||
    e2e_fail "a press among $((3 * presses)) workers: $(e2e_threads) threads, not $((expected + 3))"

e2e_close_and_expect_exit
echo "close_to_exit $e2e_exit_ms ms"

#!/usr/bin/env bash
# A thousand presses of "start", three thousand workers: every press is handled, the window
# still answers a press afterwards, and the close ends the program with code 0 within 2 s.
# A press is seen to be handled when the process gains the three threads it starts. The times
# are printed as figures, "name value unit"; only a very generous limit is checked.
#   many_presses.sh PROGRAM ARTEFACT_DIR [PRESSES]    (1000)
set -euo pipefail
source "$(dirname "$0")/harness.sh"
e2e_setup "$@"
presses=${3:-1000}
e2e_start_x
e2e_launch
e2e_wait_window
e2e_wait_painted

threads=$(e2e_threads)
start=$(e2e_now_ms)
e2e_press_start "$presses" 1
sent=$(e2e_now_ms)
e2e_wait_threads $((threads + 3 * presses)) 120 ||
    e2e_fail "$presses presses started $(($(e2e_threads) - threads)) workers, not $((3 * presses))"
echo "presses_sent $((sent - start)) ms"
echo "presses_handled $(($(e2e_now_ms) - start)) ms"

threads=$(e2e_threads)
start=$(e2e_now_ms)
e2e_press_start
e2e_wait_threads $((threads + 3)) 30 ||
    e2e_fail "a press among $((3 * presses)) workers was not handled within 30 s"
echo "press_to_workers_among_$((3 * presses))_workers $(($(e2e_now_ms) - start)) ms"

e2e_close_and_expect_exit
echo "close_to_exit $e2e_exit_ms ms"

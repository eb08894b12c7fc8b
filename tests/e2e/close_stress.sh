#!/usr/bin/env bash
# Closes the window at random moments while workers run: after 1 to 50 presses of "start" and
# a random wait, often in the middle of a drain. Every run must end with code 0 within 10 s of
# the close, with nothing on stderr (no toolkit warning, no sanitizer report).
#   close_stress.sh PROGRAM ARTEFACT_DIR [ROUNDS]    (ROUNDS also from the environment; 30)
# A long hunt for rare failures, in the sanitizer build:
#   ROUNDS=500 tests/e2e/close_stress.sh build/asan/app/qt/threadtest build/asan/e2e-stress
# SEED=n repeats the random choices of an earlier run.
set -euo pipefail
source "$(dirname "$0")/harness.sh"
e2e_setup "$@"
rounds=${3:-${ROUNDS:-30}}
seed=${SEED:-$$}
RANDOM=$seed
echo "$rounds rounds, SEED=$seed"
e2e_start_x

for round in $(seq "$rounds"); do
    presses=$((RANDOM % 50 + 1))
    delay=$((RANDOM % 10 + 1))
    # Up to a second and a half: before, during and after the first drains.
    wait_ms=$((RANDOM % 1500))
    e2e_launch
    e2e_wait_window
    e2e_press_start "$presses" "$delay"
    sleep "$(printf '%d.%03d' $((wait_ms / 1000)) $((wait_ms % 1000)))"
    e2e_expect_running "before the close in round $round"
    threads=$(e2e_threads)
    e2e_close_and_expect_exit
    echo "round $round: $presses presses ${delay} ms apart, closed ${wait_ms} ms later" \
        "with $threads threads, exit 0 after $e2e_exit_ms ms"
done
echo "$rounds rounds ended cleanly"

#!/usr/bin/env bash
# Presses "start" while the system refuses new threads. The program runs as an unprivileged
# account, whose task limit (RLIMIT_NPROC, counted over all of that account's threads) is
# lowered once the window is up. The failed launches must go unreported and harm nothing: the
# workers already running go on showing counts, the process keeps answering, and once threads
# may be made again a press starts three workers as usual; the close ends it with code 0.
#   launch_failure.sh PROGRAM ARTEFACT_DIR
set -euo pipefail
source "$(dirname "$0")/harness.sh"
e2e_setup "$@"
user=nobody
[ "$(id -u)" -eq 0 ] || e2e_skip "switching to the account $user needs root"
id "$user" >/dev/null 2>&1 || e2e_skip "there is no account $user to run as"
for tool in setpriv prlimit; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (util-linux)"
done
as_user=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups --)
"${as_user[@]}" true || e2e_skip "cannot switch to the account $user here"

# The build folder need not be open to other accounts; a copy of the program is.
if ! "${as_user[@]}" test -r "$e2e_program" -a -x "$e2e_program"; then
    install -m 755 "$e2e_program" "$e2e_work/threadtest"
    e2e_program=$e2e_work/threadtest
    echo "$user cannot run the program where it was built; running a copy"
fi

e2e_start_x
e2e_launch "$user"
e2e_wait_window
e2e_wait_painted

# Workers from two presses made while threads can still be made.
before=$(e2e_threads)
e2e_press_start 2
e2e_wait_threads $((before + 6)) 60 || e2e_fail "two presses did not start six workers"
label=$e2e_work/label.ref
e2e_capture_label "$label"
e2e_wait_label_change "$label" 10 || e2e_fail "the first workers show no count"

# At the account's current number of tasks, or just above, the next launch or two can still
# succeed and all later ones fail. The account sets its own soft limit: root may lack the
# capability to change another account's limits, and the hard limit stays for the way back.
read -r soft _ < <("${as_user[@]}" prlimit --pid "$e2e_pid" --nproc --noheadings --raw \
    --output SOFT,HARD)
tasks=$(ps -eLo ruid= | awk -v uid="$(id -u "$user")" '$1 == uid' | wc -l)
limit=$((tasks + 2))
"${as_user[@]}" prlimit --pid "$e2e_pid" --nproc="$limit:"
echo "$user runs $tasks tasks; task limit lowered from $soft to $limit"

threads=$(e2e_threads)
e2e_press_start 50
# Time for the presses to be handled and for drains to run on the list of the latest one.
sleep 2
e2e_expect_running "after the presses that could not start workers"
started=$(($(e2e_threads) - threads))
echo "50 presses under the limit started $started of 150 workers"
if [ "$started" -ge 150 ]; then
    e2e_skip "the task limit is not enforced here, so no launch failed"
fi

# The workers of the first presses share the list of the latest press and go on showing it.
for _ in 1 2 3; do
    e2e_capture_label "$label"
    e2e_wait_label_change "$label" 10 ||
        e2e_fail "the label stopped changing after the failed launches"
done

# Threads again: a press is still a press. Sanitizers need a thread of their own at the end too.
"${as_user[@]}" prlimit --pid "$e2e_pid" --nproc="$soft:"
threads=$(e2e_threads)
e2e_press_start
e2e_wait_threads $((threads + 3)) 60 ||
    e2e_fail "a press after the limit was lifted started no workers"
e2e_close_and_expect_exit
echo "exit code 0, $e2e_exit_ms ms after the close"

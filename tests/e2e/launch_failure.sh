#!/usr/bin/env bash
# Presses "start" while the kernel refuses new threads. The program runs as an unprivileged
# account in a control group of its own whose task limit is lowered to the tasks it holds once
# the window is up. The group's figures are closed to the account, as in a container that does
# not show its own group: the program's reserve of thread ids cannot see the limit, so its
# launches reach the kernel, which refuses them. The refusals must go unreported and harm
# nothing: the workers already running go on showing counts, the process keeps answering, and
# once threads may be made again a press starts three workers as usual; the close ends it with
# code 0.
#   launch_failure.sh PROGRAM ARTEFACT_DIR
set -euo pipefail
source "$(dirname "$0")/harness.sh"
e2e_setup "$@"
user=nobody
[ "$(id -u)" -eq 0 ] ||
    e2e_skip "making a control group and switching to the account $user need root"
id "$user" >/dev/null 2>&1 || e2e_skip "there is no account $user to run as"
command -v setpriv >/dev/null || e2e_fail "setpriv is missing (util-linux)"
as_user=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups --)
"${as_user[@]}" true || e2e_skip "cannot switch to the account $user here"

# The pids controller: its own hierarchy (cgroup v1), or the unified one (v2), where a group
# made at the top takes the controller only if the top hands it to its children. controllers
# is how /proc/PID/cgroup names the hierarchy: "N:CONTROLLERS:/path", "0::/path" on v2.
controllers='(^|,)pids(,|$)'
hierarchy=$(awk -v controllers="$controllers" \
    '$3 == "cgroup" && $4 ~ controllers {print $2; exit}' /proc/mounts)
if [ -z "$hierarchy" ]; then
    controllers='^$'
    hierarchy=$(awk '$3 == "cgroup2" {print $2; exit}' /proc/mounts)
    [ -n "$hierarchy" ] || e2e_skip "no control groups are mounted"
    grep -qw pids "$hierarchy/cgroup.subtree_control" 2>/dev/null ||
        e2e_skip "the pids controller is not given to the groups under $hierarchy"
fi
group=$hierarchy/threadtest-launch-failure.$$
mkdir "$group" 2>/dev/null || e2e_skip "cannot make a control group in $hierarchy"
home=""

# The group goes with the test, its members back where the program came from: an empty group
# is the only one that can be removed. Then the harness ends the processes.
leave_group() {
    local status=$? member
    set +e  # the harness's cleanup must follow whatever fails here
    if [ -n "$home" ] && [ -f "$group/cgroup.procs" ]; then
        while read -r member; do
            echo "$member" >"$home/cgroup.procs" 2>/dev/null || true
        done <"$group/cgroup.procs"
    fi
    rmdir "$group" 2>/dev/null || echo "could not remove the control group $group" >&2
    (exit "$status")
    e2e_cleanup  # takes the status from $?
}
trap leave_group EXIT
chmod 700 "$group"
! "${as_user[@]}" cat "$group/pids.max" >/dev/null 2>&1 ||
    e2e_skip "the account $user can read the group's limit, so the reserve would hold it"

# The build folder need not be open to other accounts; a copy of the program is.
if ! "${as_user[@]}" test -r "$e2e_program" -a -x "$e2e_program"; then
    install -m 755 "$e2e_program" "$e2e_work/threadtest"
    e2e_program=$e2e_work/threadtest
    echo "$user cannot run the program where it was built; running a copy"
fi

e2e_start_x
e2e_launch "$user"
home=$hierarchy$(awk -F: -v controllers="$controllers" \
    '$2 ~ controllers {sub(/^[^:]*:[^:]*:/, ""); print; exit}' "/proc/$e2e_pid/cgroup")
echo "$e2e_pid" >"$group/cgroup.procs"
e2e_wait_window
e2e_wait_painted

# Workers from two presses made while threads can still be made.
before=$(e2e_threads)
e2e_press_start 2
e2e_wait_threads $((before + 6)) 60 || e2e_fail "two presses did not start six workers"
label=$e2e_work/label.ref
e2e_capture_label "$label"
e2e_wait_label_change "$label" 10 || e2e_fail "the first workers show no count"

# The group full: not one more task may start in it.
cat "$group/pids.current" >"$group/pids.max"
read -r _ refused_before < <(grep '^max ' "$group/pids.events")
echo "task limit of the program's group lowered to its $(cat "$group/pids.max") tasks"

threads=$(e2e_threads)
e2e_press_start 50
# Time for the presses to be handled and for drains to run on the list of the latest one.
sleep 2
e2e_expect_running "after the presses that could not start workers"
started=$(($(e2e_threads) - threads))
read -r _ refused < <(grep '^max ' "$group/pids.events")
refused=$((refused - refused_before))
echo "50 presses under the limit started $started of 150 workers; the kernel refused $refused"
[ "$started" -le 0 ] || e2e_fail "$started workers started in a group that was full"
[ "$refused" -gt 0 ] ||
    e2e_fail "no launch reached the kernel: the presses under the limit were held back before it"
others=$(xdotool search --onlyvisible --pid "$e2e_pid" --name . 2>/dev/null | grep -vx "$e2e_win" |
    while read -r window; do xdotool getwindowname "$window"; done) || true
[ -z "$others" ] || e2e_fail "the refused launches were reported, in a window \"$others\""

# The workers of the first presses share the list of the latest press and go on showing it.
for _ in 1 2 3; do
    e2e_capture_label "$label"
    e2e_wait_label_change "$label" 10 ||
        e2e_fail "the label stopped changing after the refused launches"
done

# Threads again: a press is still a press. Sanitizers need a thread of their own at the end too.
echo max >"$group/pids.max"
threads=$(e2e_threads)
e2e_press_start
e2e_wait_threads $((threads + 3)) 60 ||
    e2e_fail "a press after the limit was lifted started no workers"
e2e_close_and_expect_exit
echo "exit code 0, $e2e_exit_ms ms after the close"

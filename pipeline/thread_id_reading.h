#pragma once

#include <climits>
#include <string_view>

namespace pipeline {

// A limit that is not set, or that could not be read.
inline constexpr long kNoLimit = LONG_MAX;

// The system's limits on thread ids, each beside the count it is held to.
struct ThreadIdUse {
    // /proc/sys/kernel/pid_max: every thread takes a pid. In a nested pid namespace this is the
    // namespace's own, while each thread takes a pid of the host's too, whose limit is not
    // published there: held then to the kernel's default, the lowest a host has unless lowered
    // by hand.
    long pid_limit = kNoLimit;
    long machine_limit = kNoLimit;  // /proc/sys/kernel/threads-max
    // The threads on the machine, against both limits above; where that count cannot be read,
    // this process's workers, the least it can be.
    long machine_threads = 0;
    long user_limit = kNoLimit;  // RLIMIT_NPROC: the threads of the user, all programs
    // Against the user's limit: the tasks of the user's systemd slice (user-UID.slice) where
    // this process is in one, all the user's programs in its sessions; elsewhere only the
    // workers this process launched, since the user's other threads are not published anywhere
    // cheap, so the reserve left there is what the program leaves to all of them together.
    long user_threads = 0;
    // pids.max of the control group with the least room (pids.max less pids.current) among this
    // process's group and its parents up to the root, cgroup v2 or v1; "max" or a group that
    // cannot be read is no limit.
    long group_limit = kNoLimit;
    long group_tasks = 0;  // its pids.current
};

// The figures now: on Linux read from what the kernel publishes, a few microseconds in all;
// elsewhere, where no limit is that small, none. Each figure is read on its own: one that cannot
// be read is no limit (or no count) and is tried again at a later call, at most once a second.
// It holds open what it reads again: three files of the kernel's and, for each group up to the
// root, its limit and, where that is set, its count. One thread at a time reads; others wait.
ThreadIdUse ReadThreadIdUse();

// The number of threads on the machine, from a line of /proc/loadavg ("0.52 0.58 0.59 2/3282
// 29603": runnable/all); -1 where the line has none.
long MachineThreadsOfLoadAverage(std::string_view line);

}  // namespace pipeline

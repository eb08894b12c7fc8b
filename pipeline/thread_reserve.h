#pragma once

#include <climits>
#include <string_view>

namespace pipeline {

// A limit that is not set, or that could not be read.
inline constexpr long kNoLimit = LONG_MAX;

// The system's limits on thread ids, each beside the count it is held to.
struct ThreadIdUse {
    long pid_limit = kNoLimit;      // /proc/sys/kernel/pid_max: every thread takes a pid
    long machine_limit = kNoLimit;  // /proc/sys/kernel/threads-max
    long machine_threads = 0;       // the threads on the machine, against both limits above
    long user_limit = kNoLimit;     // RLIMIT_NPROC: the threads of the user, all programs
    // Against the user's limit: the workers this process launched. The user's other threads are
    // not published anywhere cheap, so the reserve left under this limit is what the program
    // leaves to all the user's other threads together.
    long user_threads = 0;
};

// How many more threads may start while leaving the rest of the machine a reserve of ids under
// every limit: an eighth of the smallest limit, never fewer than 1,000. Pressing start could
// otherwise take the machine's last thread ids, leaving no program able to start.
long ThreadsToSpare(const ThreadIdUse& use);

// The figures now: on Linux read from what the kernel publishes, a few microseconds in all;
// elsewhere, where no limit is that small, none.
ThreadIdUse ReadThreadIdUse();

// The number of threads on the machine, from a line of /proc/loadavg ("0.52 0.58 0.59 2/3282
// 29603": runnable/all); -1 where the line has none.
long MachineThreadsOfLoadAverage(std::string_view line);

// ThreadsToSpare of the reading in place (system_calls.thread_id_use).
long ThreadsToSpareNow();

}  // namespace pipeline

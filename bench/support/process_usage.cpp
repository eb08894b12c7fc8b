/*
 * Reads processor time, memory, cores and thread counts from Linux for the benchmarks, and decides
 * from them whether a phase of a given size fits the machine. CoresCarry goes by the cores alone;
 * RoomForPresses counts this user's threads through /proc, passes the count to the program's own
 * reserve rule and compares the result with what the presses need.
 */
#include "bench/support/process_usage.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "pipeline/thread_reserve.h"

namespace bench {
namespace {

// The threads of every process whose real user is this one's.
long ThreadsOfThisUser() {
    const auto uid = static_cast<long>(getuid());
    long threads = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream status(entry.path() / "status");
        bool mine = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Uid:", 0) == 0) {
                // The first number on the Uid line is the real user id, and the kernel writes that
                // line before Threads, so mine is settled in time.
                mine = std::stol(line.substr(4)) == uid;
            } else if (mine && line.rfind("Threads:", 0) == 0) {
                threads += std::stol(line.substr(8));
            }
        }
    }
    return threads;
}

// The ids the program itself would still take: its reserve, held to every thread of this user.
long SpareThreadIds() {
    pipeline::ThreadIdUse use = pipeline::ReadThreadIdUse();
    use.user_threads = ThreadsOfThisUser();
    return pipeline::ThreadsToSpare(use);
}

}  // namespace

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    // statm counts pages: 2560 pages of 4096 bytes make 10240 KiB. If it can't be read, the result
    // is 0.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024;
}

long UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                       : sysconf(_SC_NPROCESSORS_ONLN);
}

bool CoresCarry(int presses) {
    return presses <= kMostPressesOnFewCores || UsableCores() >= kManyCores;
}

bool RoomForPresses(const char* program, int presses) {
    // 8000 presses need 24000 ids.
    const long threads = 3L * presses;
    const long spare = SpareThreadIds();
    if (spare >= threads) {
        return true;
    }
    std::fprintf(stderr,
                 "%s: %ld thread ids to spare beyond the program's reserve; %d presses need %ld: "
                 "phase skipped\n",
                 program, spare, presses, threads);
    return false;
}

}  // namespace bench

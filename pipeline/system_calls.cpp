/*
 * Fills the table with the real system functions; each Replaceable keeps its own as the one to
 * restore. constinit makes the compiler reject an initialiser that needs run-time code, so the
 * table is ready before any dynamically initialised object can call through it.
 */
#include "pipeline/system_calls.h"

#include <thread>

#include "pipeline/system_sleep.h"
#include "pipeline/thread_priority.h"

#ifdef __linux__
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace pipeline {
namespace {

void LaunchThread(ThreadEntry entry) {
    // Nothing ever waits for a worker: it runs until the process ends.
    std::thread([entry] {
        // Done inside the new thread and ahead of entry, so the worker's own code starts only
        // afterwards.
        SetWorkerPriority();
        entry();
    }).detach();
}

std::chrono::nanoseconds MonotonicClock() {
    using Clock = std::chrono::steady_clock;
    static_assert(Clock::is_steady);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
}

void Nothing() {}

#ifdef __linux__

int SetPolicy(int policy) {
    // The policies without a static priority accept only sched_priority 0; the pid 0 below means
    // the calling thread.
    const sched_param no_static_priority{};
    return sched_setscheduler(0, policy, &no_static_priority);
}

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode is not passed.
int OpenFile(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

ssize_t ReadLink(const char* path, char* buffer, std::size_t size) {
    // The text is not null-terminated: use the returned length, and take one equal to size as
    // possibly cut short.
    return readlink(path, buffer, size);
}

int UserThreadLimit(rlimit* limit) { return getrlimit(RLIMIT_NPROC, limit); }

#endif

}  // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the table tests change.
constinit SystemCalls system_calls{
    .pause = Replaceable(&SystemSleep),
    .launch = Replaceable(&LaunchThread),
    .monotonic_clock = Replaceable(&MonotonicClock),
    .between_counts = Replaceable(&Nothing),
    .thread_id_use = Replaceable(&ReadThreadIdUse),
#ifdef __linux__
    .set_policy = Replaceable(&SetPolicy),
    .open_file = Replaceable(&OpenFile),
    .read_link = Replaceable(&ReadLink),
    .user_thread_limit = Replaceable(&UserThreadLimit),
#endif
};

}  // namespace pipeline

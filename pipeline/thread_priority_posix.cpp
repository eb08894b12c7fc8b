#include "pipeline/thread_priority.h"

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace pipeline {

#ifdef __linux__

namespace {

// Nice steps below the process: about two thirds of a normal thread's share of a busy
// processor, enough for the window's thread to go first when it wakes. The fair scheduler
// starves no one for it, as Windows' strict priorities would.
constexpr int kBelowNormalSteps = 2;
constexpr int kLowestNice = 19;

}  // namespace

void SetWorkerPriority() {
    // A worker waking from its pause must not preempt the thread running on its processor: with
    // thousands of workers that thread is often one holding the list's lock, and every worker
    // wanting the lock meanwhile falls asleep on it. Batch threads wait for the running one to
    // block, which a worker does within microseconds; the window's thread still preempts them.
    const sched_param no_static_priority{};
    sched_setscheduler(0, SCHED_BATCH, &no_static_priority);
    // On Linux each thread has a nice value of its own, named by its thread id.
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (nice == -1 && errno != 0) {
        return;
    }
    setpriority(PRIO_PROCESS, self, std::min(nice + kBelowNormalSteps, kLowestNice));
}

#else

// Elsewhere a thread of the normal policy has no priority of its own to lower.
void SetWorkerPriority() {}

#endif

}  // namespace pipeline

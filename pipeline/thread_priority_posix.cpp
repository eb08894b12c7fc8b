#include "pipeline/thread_priority.h"

#include "pipeline/system_calls.h"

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

// Why these two: see SetWorkerPriority's declaration.
constexpr int kBelowNormalSteps = 2;
constexpr int kLowestNice = 19;

}  // namespace

void SetWorkerPriority() {
    // From the normal policy only; a refusal leaves the launcher's (see the declaration).
    if (sched_getscheduler(0) == SCHED_OTHER) {
        system_calls.set_policy(SCHED_BATCH);
    }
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

// See the declaration.
void SetWorkerPriority() {}

#endif

}  // namespace pipeline

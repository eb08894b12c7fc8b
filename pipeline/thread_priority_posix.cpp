#include "pipeline/thread_priority.h"

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#endif

namespace pipeline {

#ifdef __linux__

namespace {

// Why these two: see SetWorkerPriority's declaration.
constexpr int kBelowNormalSteps = 2;
constexpr int kLowestNice = 19;

int SystemPolicyCall(int policy) {
    const sched_param no_static_priority{};
    return sched_setscheduler(0, policy, &no_static_priority);
}

std::atomic<PolicyCall> policy_call{nullptr};

}  // namespace

void SetPolicyCall(PolicyCall call) { policy_call.store(call, std::memory_order_release); }

void SetWorkerPriority() {
    // From the normal policy only; a refusal leaves the launcher's (see the declaration).
    if (sched_getscheduler(0) == SCHED_OTHER) {
        const PolicyCall call = policy_call.load(std::memory_order_acquire);
        (call != nullptr ? call : &SystemPolicyCall)(SCHED_BATCH);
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

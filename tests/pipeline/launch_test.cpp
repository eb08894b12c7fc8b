#include "pipeline/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace pipeline {
namespace {

using namespace std::chrono_literals;

// The scheduling policy of the calling thread; 0 where the system has no policies.
int ThisThreadsPolicy() {
#ifdef __linux__
    return sched_getscheduler(0);
#else
    return 0;
#endif
}

int ThisThreadsPriority() {
#ifdef _WIN32
    return GetThreadPriority(GetCurrentThread());
#elif defined(__linux__)
    // A nice value: the higher, the lower the priority; turned so that higher is sooner.
    return -getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
#else
    return 0;
#endif
}

struct Scheduling {
    int priority;
    int policy;
};

// The launched thread's scheduling, handed back to the test. Never destroyed: the detached
// thread may still be leaving set_value when the process ends.
std::promise<Scheduling>& LaunchedScheduling() {
    static auto* promise = new std::promise<Scheduling>;
    return *promise;
}

void ReportScheduling() {
    LaunchedScheduling().set_value({ThisThreadsPriority(), ThisThreadsPolicy()});
}

TEST(Launch, WorkersRunAtTheirPlatformsWorkerPriority) {
#if !defined(_WIN32) && !defined(__linux__)
    GTEST_SKIP() << "this system gives a thread of the normal policy no priority of its own";
#endif
    const int launcher = ThisThreadsPriority();
    auto reported = LaunchedScheduling().get_future();
    LaunchDetached(&ReportScheduling);
    ASSERT_EQ(reported.wait_for(5s), std::future_status::ready)
        << "the launched thread never ran its entry";
    const Scheduling worker = reported.get();
#ifdef _WIN32
    EXPECT_EQ(worker.priority, THREAD_PRIORITY_NORMAL)
        << "a worker on Windows must run at the normal priority: below it, strict priorities "
           "would starve it while other programs keep the processors busy";
    (void)launcher;
#else
    EXPECT_LT(worker.priority, launcher)
        << "a worker must run below the priority of the thread that launched it, so that the "
           "window's thread goes first when the processors are busy";
#endif
#ifdef __linux__
    EXPECT_EQ(worker.policy, SCHED_BATCH)
        << "a worker on Linux must not preempt a running thread when it wakes: with thousands "
           "of workers that thread often holds the list's lock, and the others queue on it";
#endif
}

}  // namespace
}  // namespace pipeline

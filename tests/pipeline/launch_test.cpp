#include "pipeline/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace pipeline {
namespace {

using namespace std::chrono_literals;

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

// The launched thread's priority, handed back to the test. Never destroyed: the detached
// thread may still be leaving set_value when the process ends.
std::promise<int>& LaunchedPriority() {
    static auto* promise = new std::promise<int>;
    return *promise;
}

void ReportPriority() { LaunchedPriority().set_value(ThisThreadsPriority()); }

TEST(Launch, WorkersRunAtTheirPlatformsWorkerPriority) {
#if !defined(_WIN32) && !defined(__linux__)
    GTEST_SKIP() << "this system gives a thread of the normal policy no priority of its own";
#endif
    const int launcher = ThisThreadsPriority();
    auto reported = LaunchedPriority().get_future();
    LaunchDetached(&ReportPriority);
    ASSERT_EQ(reported.wait_for(5s), std::future_status::ready)
        << "the launched thread never ran its entry";
#ifdef _WIN32
    EXPECT_EQ(reported.get(), THREAD_PRIORITY_NORMAL)
        << "a worker on Windows must run at the normal priority: below it, strict priorities "
           "would starve it while other programs keep the processors busy";
    (void)launcher;
#else
    EXPECT_LT(reported.get(), launcher)
        << "a worker must run below the priority of the thread that launched it, so that the "
           "window's thread goes first when the processors are busy";
#endif
}

}  // namespace
}  // namespace pipeline

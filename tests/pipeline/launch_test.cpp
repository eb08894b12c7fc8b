/*
 * Checks the scheduling that a thread started by LaunchDetached ends up with, as read by that
 * thread itself. On Windows one launch is compared with the normal priority. On Linux each case
 * turns a fresh thread into a launcher with a given nice value and policy, lets it launch a
 * worker, and compares the two readings. The entry takes no arguments, so the worker reports
 * through a promise reached from a global, which must be in place before the launch.
 */
#include "pipeline/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "pipeline/system_calls.h"
#include "pipeline/thread_priority.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#endif

namespace pipeline {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32

// Never destroyed: the detached thread may still be leaving set_value when the process ends.
std::promise<int>& LaunchedPriority() {
    static auto* promise = new std::promise<int>;
    return *promise;
}

TEST(Launch, WorkersRunAtTheNormalPriority) {
    auto reported = LaunchedPriority().get_future();
    LaunchDetached([] { LaunchedPriority().set_value(GetThreadPriority(GetCurrentThread())); });
    ASSERT_EQ(reported.wait_for(5s), std::future_status::ready)
        << "the launched thread never ran its entry";
    EXPECT_EQ(reported.get(), THREAD_PRIORITY_NORMAL)
        << "a worker on Windows must run at the normal priority: below it, strict priorities "
           "would starve it while other programs keep the processors busy";
}

#elif defined(__linux__)

struct Scheduling {
    int nice;
    int policy;
};

Scheduling ThisThreadsScheduling() {
    return {getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), sched_getscheduler(0)};
}

// Where the launched worker reports to; a new one, never destroyed, for each launch: the
// detached thread may still be leaving set_value when the process ends.
std::atomic<std::promise<Scheduling>*> report_to{nullptr};

void ReportScheduling() { report_to.load()->set_value(ThisThreadsScheduling()); }

// Whether a thread that starts as the calling one may switch itself to the batch policy.
bool SystemLetsANewThreadBatch() {
    bool allowed = false;
    // Tried on a throwaway thread, which inherits the caller's scheduling, so the caller's own
    // policy stays as it was.
    std::thread([&] {
        const sched_param no_static_priority{};
        allowed = sched_setscheduler(0, SCHED_BATCH, &no_static_priority) == 0;
    }).join();
    return allowed;
}

// The order matters: LauncherName uses these values as indexes into its array of names.
enum class Policy { kNormal, kIdle, kRealTime, kCallDenied };

struct Launcher {
    int nice;
    Policy policy;
};

class WorkerPriority : public ::testing::TestWithParam<Launcher> {
protected:
    WorkerPriority() { system_calls.launch.Replace(nullptr); }
    // BecomeLauncher may have installed a call that refuses; replacing it here keeps it from
    // reaching the next case.
    ~WorkerPriority() override { system_calls.set_policy.Replace(nullptr); }
};

// The launcher asks; the system may refuse a nice value below the process's or SCHED_IDLE. A
// worker takes its launcher's scheduling, so what the launcher got is what the worker starts at.
Scheduling BecomeLauncher(const Launcher& launcher) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), launcher.nice);
    if (launcher.policy == Policy::kIdle) {
        const sched_param no_static_priority{};
        sched_setscheduler(0, SCHED_IDLE, &no_static_priority);
    } else if (launcher.policy == Policy::kRealTime) {
        // SCHED_FIFO needs a static priority within its own range, unlike batch and idle, which
        // take zero.
        const sched_param lowest{sched_get_priority_min(SCHED_FIFO)};
        sched_setscheduler(0, SCHED_FIFO, &lowest);
    } else if (launcher.policy == Policy::kCallDenied) {
        // Imitates a system that denies the call, with the result and errno a real refusal gives.
        system_calls.set_policy.Replace([](int) {
            errno = EPERM;
            return -1;
        });
    }
    // Read back instead of assumed, since any of the requests above may have been refused.
    return ThisThreadsScheduling();
}

TEST_P(WorkerPriority, IsTwoNiceStepsDownAndBatchFromTheNormalPolicyWhereAllowed) {
    Scheduling launcher{};
    Scheduling worker{};
    bool batch_allowed = false;
    bool reported = false;
    // The launcher is a thread of its own because an unprivileged thread may be unable to undo a
    // raised nice value, which would then carry over into later cases.
    std::thread([&] {
        launcher = BecomeLauncher(GetParam());
        // The denied case is ruled out first: the probe calls the system directly, past the
        // replaced set_policy, and could report that batch is allowed.
        batch_allowed = GetParam().policy != Policy::kCallDenied && SystemLetsANewThreadBatch();
        auto* promise = new std::promise<Scheduling>;
        // Must come before the launch, as the worker loads this pointer as soon as it runs.
        report_to = promise;
        auto future = promise->get_future();
        LaunchDetached(&ReportScheduling);
        reported = future.wait_for(5s) == std::future_status::ready;
        // Calling get without a report would block for as long as the worker stays silent;
        // skipping it lets the assertion below fail instead.
        if (reported) {
            worker = future.get();
        }
    }).join();
    ASSERT_TRUE(reported) << "the launched thread never ran its entry";

    // From 0 the worker lands on 2; from 18 the cap gives 19, not 20; from 19 it stays.
    EXPECT_EQ(worker.nice, std::min(launcher.nice + 2, 19))
        << "a worker must run two nice steps below its launcher, at 19 at most, so that the "
           "window's thread goes first when the processors are busy";
    // Judged by the policy the launcher really got: if real-time was refused and it is still
    // normal, batch is expected.
    EXPECT_EQ(worker.policy,
              launcher.policy == SCHED_OTHER && batch_allowed ? SCHED_BATCH : launcher.policy)
        << "a worker on Linux must be a batch thread where its launcher has the normal policy and "
           "the system allows it, and keep its launcher's policy otherwise: an idle or real-time "
           "launcher's, or where the system refuses";
}

std::string LauncherName(const ::testing::TestParamInfo<Launcher>& info) {
    const char* const policies[] = {"Normal", "Idle", "RealTime", "PolicyCallDenied"};
    // Gives names such as "Nice18Idle". Test names take no minus sign, so a negative nice value
    // would need another spelling.
    return "Nice" + std::to_string(info.param.nice) + policies[static_cast<int>(info.param.policy)];
}

// Nice 18 and 19 sit on either side of the point where the cap leaves no step to take.
INSTANTIATE_TEST_SUITE_P(
    Launch, WorkerPriority,
    ::testing::Values(Launcher{0, Policy::kNormal}, Launcher{18, Policy::kNormal},
                      Launcher{19, Policy::kNormal}, Launcher{0, Policy::kIdle},
                      Launcher{18, Policy::kIdle}, Launcher{19, Policy::kIdle},
                      Launcher{0, Policy::kRealTime}, Launcher{0, Policy::kCallDenied},
                      Launcher{18, Policy::kCallDenied}, Launcher{19, Policy::kCallDenied}),
    LauncherName);

#endif

}  // namespace
}  // namespace pipeline

// The reserve of thread ids against the real system: a control group's task limit, a nested pid
// namespace and two copies run by one user. Each needs root; where the machine does not allow
// what a test needs, the test is skipped and says why.
#include "pipeline/thread_reserve.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "own_process.h"
#include "pids_group.h"
#include "pipeline/launch.h"
#include "pipeline/start_command.h"

namespace pipeline {

// ThreadSanitizer cannot start threads in a child forked from a process with threads, and is too
// slow for a thousand more; these tests hold the system's limits, not races, so its build skips.
#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
constexpr const char* kThreadSanitizerSkip = "ThreadSanitizer cannot start threads after a fork";

namespace {

using namespace std::chrono_literals;

constexpr int kPresses = 600;
constexpr long kReserveFloor = 1000;
constexpr int kSkipped = 77;  // a child's status: what it needs is not allowed here

// The status a child ended with, judged by waitpid; one still running at the deadline is
// killed and counts as -1.
int WaitFor(pid_t child, std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A number a child writes to the test through a pipe.
void Send(int fd, long value) {
    const ssize_t written = write(fd, &value, sizeof value);
    static_cast<void>(written);
}

// The next number from a child, or -1 where none came within patience.
long Receive(int fd, std::chrono::seconds patience) {
    pollfd ready{fd, POLLIN, 0};
    long value = -1;
    if (poll(&ready, 1, static_cast<int>(patience / 1ms)) != 1 ||
        read(fd, &value, sizeof value) != sizeof value) {
        return -1;
    }
    return value;
}

// Starts threads threads that wait until all have started; 0 where all started, 1 where one
// could not. Run in a child, as another program of the group would.
int StartThreads(int threads) {
    std::vector<std::thread> started;
    int status = 0;
    try {
        for (int i = 0; i < threads; ++i) {
            started.emplace_back([] { std::this_thread::sleep_for(100ms); });
        }
    } catch (const std::system_error&) {
        status = 1;
    }
    for (auto& thread : started) {
        thread.join();
    }
    return status;
}

// Another program in the caller's group: whether it can start threads threads.
bool AnotherProgramStarts(int threads) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(StartThreads(threads));
    }
    return child > 0 && WaitFor(child, 30s) == 0;
}

TEST(ThreadReserve, LeavesAControlGroupItsReserve) {
    if (kUnderThreadSanitizer) {
        GTEST_SKIP() << kThreadSanitizerSkip;
    }
    const PidsGroup group("threadtest-reserve");
    if (!group.Made()) {
        GTEST_SKIP() << group.Why();
    }
    ClaimProcess();
    group.SetMax(1500);
    group.Enter();
    for (int i = 0; i < kPresses; ++i) {
        StartCommand();
    }
    EXPECT_GE(1500 - group.Current(), kReserveFloor)
        << kPresses << " presses in a group of pids.max 1500 must leave the group at least "
        << kReserveFloor << " task ids free";
    EXPECT_GE(WorkersLaunched(), 400) << "the presses must still use the group's room above the "
                                         "reserve";
    EXPECT_TRUE(AnotherProgramStarts(100))
        << "another program in the group could not start 100 threads after the presses";
}

// In a new pid namespace with its own /proc, as `unshare --pid --fork --mount-proc` makes: the
// reserve's room, sent to out. Its first process is the namespace's pid 1.
[[noreturn]] void SendRoomInANewPidNamespace(int out) {
    if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
        _exit(kSkipped);
    }
    const pid_t first = fork();
    if (first == 0) {
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
            _exit(kSkipped);
        }
        Send(out, ThreadsToSpare(ReadThreadIdUse()));
        _exit(0);
    }
    _exit(first > 0 ? WaitFor(first, 30s) : 1);
}

TEST(ThreadReserve, InANestedPidNamespaceIsHeldToTheHostsRoom) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a pid namespace needs root";
    }
    std::array<int, 2> pipe_ends{};
    ASSERT_EQ(pipe2(pipe_ends.data(), O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        SendRoomInANewPidNamespace(pipe_ends[1]);
    }
    close(pipe_ends[1]);
    const long room = Receive(pipe_ends[0], 30s);
    const int status = WaitFor(child, 30s);
    if (status == kSkipped) {
        GTEST_SKIP() << "the system refused a new pid namespace with its own /proc";
    }
    ASSERT_EQ(status, 0);
    const ThreadIdUse host = ReadThreadIdUse();
    EXPECT_LT(room, host.pid_limit)
        << "in a nested pid namespace the reserve granted " << room
        << " threads, more than the host's whole range of " << host.pid_limit << " pids";
}

// A user of no other program here, and the limit of its threads.
constexpr uid_t kUser = 65534;
constexpr rlim_t kUserLimit = 2000;

// Becomes the user, in slice, under the user's limit. False where the system refuses.
bool BecomeTheUser(const PidsGroup& slice) {
    const rlimit limit{kUserLimit, kUserLimit};
    try {
        slice.Enter();
    } catch (const std::exception&) {
        return false;
    }
    return setrlimit(RLIMIT_NPROC, &limit) == 0 && setgid(kUser) == 0 && setuid(kUser) == 0;
}

// One copy of the program run by the user: presses, sends how many workers it made, and runs on
// until the test closes the other end of hold.
pid_t StartCopy(const PidsGroup& slice, int out, const std::array<int, 2>& hold) {
    const pid_t copy = fork();
    if (copy == 0) {
        close(hold[1]);
        if (!BecomeTheUser(slice)) {
            _exit(kSkipped);
        }
        for (int i = 0; i < kPresses; ++i) {
            StartCommand();
        }
        Send(out, WorkersLaunched());
        char end = 0;
        _exit(read(hold[0], &end, 1) == 0 ? 0 : 1);
    }
    return copy;
}

// Whether another program of the user, in slice, can start 100 threads.
bool AnotherProgramOfTheUserStarts(const PidsGroup& slice) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(BecomeTheUser(slice) ? StartThreads(100) : kSkipped);
    }
    return child > 0 && WaitFor(child, 30s) == 0;
}

TEST(ThreadReserve, TwoCopiesOfOneUserLeaveTheUserItsReserve) {
    if (kUnderThreadSanitizer) {
        GTEST_SKIP() << kThreadSanitizerSkip;
    }
    // The user's slice as systemd makes it, here inside a group of the test's own.
    const PidsGroup group("threadtest-user");
    const PidsGroup slice(group, "user-" + std::to_string(kUser) + ".slice");
    if (!slice.Made()) {
        GTEST_SKIP() << slice.Why();
    }
    std::array<int, 2> report{};
    std::array<int, 2> hold{};
    ASSERT_EQ(pipe2(report.data(), O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(hold.data(), O_CLOEXEC), 0);
    std::vector<pid_t> copies;
    std::vector<long> made;
    for (int copy = 0; copy < 2 && (made.empty() || made.back() >= 0); ++copy) {
        copies.push_back(StartCopy(slice, report[1], hold));
        made.push_back(Receive(report[0], 60s));
    }
    const long tasks = slice.Current();
    const bool another_starts = AnotherProgramOfTheUserStarts(slice);
    close(hold[1]);
    std::vector<int> statuses;
    statuses.reserve(copies.size());
    for (const pid_t copy : copies) {
        statuses.push_back(WaitFor(copy, 30s));
    }
    if (statuses.front() == kSkipped) {
        GTEST_SKIP() << "the system refused to let a child become user " << kUser;
    }
    ASSERT_EQ(made.size(), 2u);
    EXPECT_GT(made[0], 0) << "the first copy made no workers";
    EXPECT_LE(made[0] + made[1], static_cast<long>(kUserLimit) - kReserveFloor)
        << "two copies of one user made " << made[0] << " and " << made[1]
        << " workers, leaving the user fewer than " << kReserveFloor << " of its " << kUserLimit
        << " threads (" << tasks << " tasks in its slice)";
    EXPECT_TRUE(another_starts) << "another program of the user could not start 100 threads";
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace pipeline

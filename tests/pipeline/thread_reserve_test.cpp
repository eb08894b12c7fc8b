#include "pipeline/thread_reserve.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace pipeline {
namespace {

TEST(ThreadIdReading, MachineThreadsAreTheLoadAveragesCountOfAll) {
    EXPECT_EQ(MachineThreadsOfLoadAverage("0.52 0.58 0.59 2/3282 29603\n"), 3282)
        << "the machine's threads are the count after the slash, not the runnable ones before";
    EXPECT_EQ(MachineThreadsOfLoadAverage("0.52 0.58 0.59 2/"), -1);
    EXPECT_EQ(MachineThreadsOfLoadAverage(""), -1);
}

#ifdef __linux__
long FirstNumberIn(const char* path) {
    long value = -1;
    std::ifstream(path) >> value;
    return value;
}

TEST(ThreadIdReading, ReadsTheLimitsLinuxPublishes) {
    const ThreadIdUse use = ReadThreadIdUse();
    EXPECT_EQ(use.pid_limit, FirstNumberIn("/proc/sys/kernel/pid_max"));
    EXPECT_EQ(use.machine_limit, FirstNumberIn("/proc/sys/kernel/threads-max"));
    rlimit user{};
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &user), 0);
    EXPECT_EQ(use.user_limit,
              user.rlim_cur == RLIM_INFINITY ? kNoLimit : static_cast<long>(user.rlim_cur));
    EXPECT_GT(use.machine_threads, 0) << "this test's own thread runs on the machine";
    EXPECT_LE(use.machine_threads, use.machine_limit);
}
#endif

}  // namespace
}  // namespace pipeline

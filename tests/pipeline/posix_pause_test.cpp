// The pause on a posix system: its thread sleeps, so waiting costs it no processor time.

#include "pipeline/pause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace pipeline {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds ThisThreadsProcessorTime() {
    timespec now{};
    EXPECT_EQ(clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now), 0);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Held in the thread's own processor time, which a loaded machine does not inflate as it does
// the time on the wall.
TEST(PosixPause, APauseSleepsWithoutUsingTheProcessor) {
    const auto wall_start = Clock::now();
    const auto processor_start = ThisThreadsProcessorTime();
    Pause(200ms);
    const auto used = ThisThreadsProcessorTime() - processor_start;
    EXPECT_GE(Clock::now() - wall_start, 200ms) << "the pause ended early";
    EXPECT_LT(used, 20ms) << "a 200 ms pause used "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(used).count()
                          << " ms of its thread's processor time: it waits busily, not asleep";
}

}  // namespace
}  // namespace pipeline

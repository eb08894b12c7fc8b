#include "pipeline/start_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "pipeline/item_list.h"
#include "pipeline/launch.h"
#include "pipeline/workers.h"
#include "recording_display.h"
#include "virtual_clock.h"

namespace pipeline {
namespace {

using namespace std::chrono_literals;
using Ms = VirtualClock::Ms;

// Stands in for the thread launcher: remembers what was launched and fails where told to.
struct Launches {
    static inline std::mutex lock;
    static inline std::vector<ThreadEntry> made;
    static inline int calls = 0;
    static inline int fail_on_call = -1;

    static void Launch(ThreadEntry entry) {
        {
            std::lock_guard guard(lock);
            if (calls++ == fail_on_call) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            made.push_back(entry);
        }
        std::thread(entry).detach();
    }

    static std::vector<ThreadEntry> Made() {
        std::lock_guard guard(lock);
        return made;
    }
};

bool IsProducerPause(Ms duration) { return duration >= 50ms && duration <= 149ms; }

class Start : public ::testing::Test {
protected:
    Start() { SetLaunchFunction(&Launches::Launch); }

    VirtualClock& clock = VirtualClock::Install();
    RecordingDisplay display{&VirtualClock::Stamp};
};

TEST_F(Start, FirstStartLeavesAnEmptyListAndLaunchesThreeWorkersInOrder) {
    EXPECT_FALSE(ReadRunFlag());
    StartCommand();
    EXPECT_TRUE(ReadRunFlag());
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(Launches::Made(), (std::vector<ThreadEntry>{&Consumer, &Producer1, &Producer2}));

    clock.WaitUntilPaused(3);
    std::vector<Ms> pauses;
    for (const auto& request : clock.Requests()) {
        pauses.push_back(request.duration);
    }
    ASSERT_EQ(pauses.size(), 3u);
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 300ms), 1);
    EXPECT_EQ(std::count_if(pauses.begin(), pauses.end(), IsProducerPause), 2);
}

TEST_F(Start, SecondStartDiscardsOldItemsAndEveryWorkerMovesToTheNewList) {
    StartCommand();
    clock.RunUntil(200ms, 3);
    ASSERT_GT(Count(), 0u);
    const Ms second_start = clock.Now();

    StartCommand();
    EXPECT_EQ(Count(), 0u);
    clock.WaitUntilPaused(6);

    // Up to the first consumer's wake-up, every producer pause that ended, old producers'
    // included, put its item into the new list.
    clock.RunUntil(299ms, 6);
    std::size_t appended = 0;
    for (const auto& request : clock.Requests()) {
        const Ms end = request.start + request.duration;
        appended += IsProducerPause(request.duration) && end > second_start && end <= clock.Now();
    }
    EXPECT_EQ(Count(), appended);
    EXPECT_TRUE(display.Shows().empty());

    // A producer due at the same moment may append just before or after the count is read.
    clock.RunUntil(300ms, 6);
    ASSERT_FALSE(display.Shows().empty());
    const auto shown = std::stoul(display.Texts().front());
    EXPECT_GE(shown, appended);
    EXPECT_LE(shown, Count());
}

TEST_F(Start, AFailedLaunchIsPassedOverAndTheOthersAreStillMade) {
    const std::vector<ThreadEntry> all{&Consumer, &Producer1, &Producer2};
    for (int failing = 0; failing < 3; ++failing) {
        Launches::fail_on_call = Launches::calls + failing;
        const auto made_before = Launches::Made().size();
        EXPECT_NO_THROW(StartCommand());

        auto expected = all;
        expected.erase(expected.begin() + failing);
        const auto made = Launches::Made();
        EXPECT_EQ(std::vector<ThreadEntry>(made.begin() + static_cast<std::ptrdiff_t>(made_before),
                                           made.end()),
                  expected);
        clock.WaitUntilPaused(2 * static_cast<std::size_t>(failing + 1));
    }
}

TEST_F(Start, ThreeStartsRunThreeConsumersAndSixProducersEvenly) {
    for (int i = 0; i < 3; ++i) {
        StartCommand();
    }
    clock.WaitUntilPaused(9);
    clock.RunUntil(60s, 9);

    std::map<std::thread::id, int> producer_cycles;
    std::map<std::thread::id, int> consumer_pauses;
    for (const auto& request : clock.Requests()) {
        if (IsProducerPause(request.duration)) {
            ++producer_cycles[request.thread];
        } else {
            ++consumer_pauses[request.thread];
        }
    }
    EXPECT_EQ(consumer_pauses.size(), 3u);
    ASSERT_EQ(producer_cycles.size(), 6u);
    // About 600 cycles each in 60 s; uneven shares would mean a producer starved or doubled.
    for (const auto& [thread, cycles] : producer_cycles) {
        EXPECT_GT(cycles, 500);
        EXPECT_LT(cycles, 720);
    }
}

}  // namespace
}  // namespace pipeline

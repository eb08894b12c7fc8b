#include "pipeline/start_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "pipeline/item_list.h"
#include "pipeline/launch.h"
#include "pipeline/random.h"
#include "pipeline/system_calls.h"
#include "pipeline/thread_reserve.h"
#include "pipeline/workers.h"
#include "recording_display.h"
#include "virtual_clock.h"

namespace pipeline {
namespace {

using namespace std::chrono_literals;
using Ms = VirtualClock::Ms;
using Items = std::vector<std::string>;

// Stands in for the thread launcher: remembers what was launched and fails where told to.
struct Launches {
    static inline std::mutex lock;
    static inline std::vector<ThreadEntry> made;
    static inline int calls = 0;
    static inline int fail_on_call = -1;
    static inline bool consumers_only = false;  // for a test that appends in the producers' place

    static void Launch(ThreadEntry entry) {
        {
            std::lock_guard guard(lock);
            if (calls++ == fail_on_call) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            made.push_back(entry);
            if (consumers_only && entry != &Consumer) {
                return;
            }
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
    Start() {
        system_calls.launch.Replace(&Launches::Launch);
        // No limits: what the machine runs meanwhile must not take these tests' launches.
        system_calls.thread_id_use.Replace([] { return ThreadIdUse{}; });
    }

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

    const auto appended_by = [&](Ms until, bool including_until) {
        std::size_t appended = 0;
        for (const auto& request : clock.Requests()) {
            const Ms end = request.start + request.duration;
            appended += IsProducerPause(request.duration) && end > second_start &&
                        (end < until || (including_until && end == until));
        }
        return appended;
    };
    // Up to the first consumer's wake-up, every producer pause that ended, old producers'
    // included, put its item into the new list.
    clock.RunUntil(299ms, 6);
    EXPECT_EQ(Count(), appended_by(clock.Now(), true));
    EXPECT_TRUE(display.Shows().empty());

    // The list may still be empty at the first consumer's wake-up; then a later check shows
    // first. No removal comes before the first show, and a producer due at the same moment
    // may append just before or after the count is read.
    for (int step = 0; step < 100 && display.Shows().empty(); ++step) {
        clock.Step(6);
    }
    ASSERT_FALSE(display.Shows().empty()) << "no consumer showed a count";
    const auto shown = std::stoul(display.Texts().front());
    EXPECT_GE(shown, appended_by(clock.Now(), false));
    EXPECT_LE(shown, appended_by(clock.Now(), true));
}

TEST_F(Start, APressMidDrainLeavesOnlyTheNewListToCount) {
    Launches::consumers_only = true;
    StartCommand();
    clock.WaitUntilPaused(1);
    for (int i = 0; i < 5; ++i) {
        Append("old");
    }
    EXPECT_EQ(clock.Step(1), 300ms);  // shows 5
    EXPECT_EQ(clock.Step(1), 325ms);  // removes one, shows 4

    StartCommand();
    clock.WaitUntilPaused(2);
    for (int i = 0; i < 3; ++i) {
        Append("new");
    }
    // From 350 ms on the first consumer removes from the new list and counts it alone.
    clock.RunUntil(1000ms, 2);
    EXPECT_EQ(display.Texts(), (Items{"5", "4", "2", "1"}))
        << "after the press only the new list may be counted";
    EXPECT_EQ(Count(), 0u);
}

class FailedLaunch : public Start, public ::testing::WithParamInterface<int> {};

TEST_P(FailedLaunch, IsPassedOverAndTheOthersAreStillMade) {
    const int failing = GetParam();
    Launches::fail_on_call = failing;
    EXPECT_NO_THROW(StartCommand());

    std::vector<ThreadEntry> expected{&Consumer, &Producer1, &Producer2};
    expected.erase(expected.begin() + failing);
    EXPECT_EQ(Launches::Made(), expected);
    clock.WaitUntilPaused(2);
}

std::string WorkerName(const ::testing::TestParamInfo<int>& failing) {
    const char* const names[] = {"Consumer", "Producer1", "Producer2"};
    return names[failing.param];
}

INSTANTIATE_TEST_SUITE_P(Start, FailedLaunch, ::testing::Values(0, 1, 2), WorkerName);

struct Room {
    const char* name;
    ThreadIdUse use;
    int launches;  // of the three a press tries, in order
};

void PrintTo(const Room& room, std::ostream* out) { *out << room.name; }

class ThreadReserve : public Start, public ::testing::WithParamInterface<Room> {};

TEST_P(ThreadReserve, LaunchesOnlyWhatLeavesTheMachineItsReserveOfThreadIds) {
    static ThreadIdUse use;
    use = GetParam().use;
    system_calls.thread_id_use.Replace([] { return use; });
    EXPECT_NO_THROW(StartCommand());

    std::vector<ThreadEntry> expected{&Consumer, &Producer1, &Producer2};
    expected.resize(static_cast<std::size_t>(GetParam().launches));
    EXPECT_EQ(Launches::Made(), expected)
        << "a press must launch only the workers that leave an eighth of the smallest thread "
           "limit, and at least 1,000 ids, to the rest of the machine, its user and its control "
           "group, and pass over the others";
    clock.WaitUntilPaused(Launches::Made().size());
}

// A desktop with room under every limit; its reserve is 12,500, an eighth of the user limit.
constexpr ThreadIdUse kDesktop{4'194'304, 200'000, 3'000, 100'000, 300};

ThreadIdUse With(ThreadIdUse use, long ThreadIdUse::*field, long value) {
    use.*field = value;
    return use;
}

INSTANTIATE_TEST_SUITE_P(
    Start, ThreadReserve,
    ::testing::Values(
        Room{"PlentyOfRoom", kDesktop, 3},
        Room{"RoomForOneOfThree", With(kDesktop, &ThreadIdUse::machine_threads, 187'499), 1},
        Room{"NoRoom", With(kDesktop, &ThreadIdUse::machine_threads, 187'500), 0},
        Room{"PastTheLimit", With(kDesktop, &ThreadIdUse::machine_threads, 250'000), 0},
        Room{"PidLimitSmallest", {32'768, 200'000, 28'670, 100'000, 300}, 2},
        Room{"MachineLimitSmallest", {4'194'304, 30'000, 26'248, 100'000, 300}, 2},
        // The user's threads, not the machine's, are held to the user's limit.
        Room{"UserLimitSmallest", {4'194'304, 200'000, 150'000, 8'000, 6'998}, 2},
        // A group's room is held to a reserve of its own limit, and never below a thousand.
        Room{"GroupLimitSmallest", {4'194'304, 200'000, 3'000, 100'000, 300, 1'500, 498}, 2},
        Room{"ReserveNeverBelowAThousand", {4'194'304, 200'000, 3'000, 4'000, 2'998}, 2},
        Room{"NoLimitPublished", ThreadIdUse{}, 3}),
    [](const ::testing::TestParamInfo<Room>& room) { return std::string(room.param.name); });

TEST_F(Start, ThreeStartsRunThreeConsumersAndSixProducersEvenly) {
    // Known seeds, so that a failure can be looked into again with the same draws.
    system_calls.monotonic_clock.Replace([] {
        static std::int64_t seed = 20261218;
        return std::chrono::nanoseconds(seed++);
    });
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
    // Pauses of 99.5 ms on average give each producer 603.5 cycles in 60 s, with a standard
    // deviation of 7.1, and the six together 3621 with one of 17.3. Each bound lies 5 of them
    // away: crossed by chance about once in a million seeds.
    int all_cycles = 0;
    for (const auto& [thread, cycles] : producer_cycles) {
        EXPECT_GE(cycles, 568) << "a producer starved or paused too long";
        EXPECT_LE(cycles, 639) << "a producer ran too often or paused too briefly";
        all_cycles += cycles;
    }
    EXPECT_GE(all_cycles, 3535) << "the producers' pauses are too long on average";
    EXPECT_LE(all_cycles, 3707) << "the producers' pauses are too short on average";
}

// Presses at two clock values draw the sequences of those two seeds.
TEST(StartCommand, EachStartReseedsFromTheClock) {
    system_calls.launch.Replace([](ThreadEntry) {});  // no workers: the test alone draws
    static std::uint32_t clock_seed = 0;
    system_calls.monotonic_clock.Replace([] { return std::chrono::nanoseconds(clock_seed); });
    const auto draw = [] {
        std::vector<int> values(20);
        for (int& value : values) {
            value = DrawPercent();
        }
        return values;
    };
    for (const std::uint32_t seed : {1111u, 2222u}) {
        clock_seed = seed;
        StartCommand();
        const auto after_start = draw();
        Reseed(seed);
        EXPECT_EQ(after_start, draw())
            << "the start with the clock at " << seed << " did not reseed the generator from it";
    }
}

}  // namespace
}  // namespace pipeline

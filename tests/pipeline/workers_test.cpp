/*
 * Runs the consumer and producer functions on real threads but in virtual time, and checks what
 * they show, what they leave in the list and how long they pause. The fixture installs the virtual
 * clock before a worker starts and stamps the recorded shows with its time. A test then alternates
 * between stepping the clock and reading the list, the shows or the pauses; a step returns once
 * the stated number of workers is paused again, so the readings do not race with them. Expected
 * times are absolute, so they need a clock still at 0 and no workers left from another test.
 */
#include "pipeline/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/item_list.h"
#include "pipeline/random.h"
#include "pipeline/system_calls.h"
#include "recording_display.h"
#include "virtual_clock.h"

namespace pipeline {
namespace {

using namespace std::chrono_literals;
using Ms = VirtualClock::Ms;
using Items = std::vector<std::string>;

class Workers : public ::testing::Test {
protected:
    VirtualClock& clock = VirtualClock::Install();
    RecordingDisplay display{&VirtualClock::Stamp};

    // Starts a worker on its own thread, as the start command would, and waits until it pauses.
    std::thread::id Launch(void (*entry)(), std::size_t workers_after) {
        // workers_after counts the workers already paused plus this one. A wrong number makes the
        // wait below throw once its patience runs out.
        std::thread thread(entry);
        // The id is taken before detach, after which the thread object no longer knows it.
        const auto id = thread.get_id();
        thread.detach();
        clock.WaitUntilPaused(workers_after);
        return id;
    }

    // The clock moves in whole milliseconds, so the cast from the nanosecond stamps loses nothing.
    std::vector<std::pair<Ms, std::string>> TimedShows() {
        std::vector<std::pair<Ms, std::string>> shows;
        for (const auto& shown : display.Shows()) {
            shows.emplace_back(std::chrono::duration_cast<Ms>(shown.at), shown.text);
        }
        return shows;
    }

    // A request is recorded as its pause begins, so the result includes the pause the worker is
    // still in: one from the launch and one more per wake-up.
    std::vector<Ms> PausesOf(std::thread::id thread) {
        std::vector<Ms> pauses;
        for (const auto& request : clock.Requests()) {
            if (request.thread == thread) {
                pauses.push_back(request.duration);
            }
        }
        return pauses;
    }
};

TEST_F(Workers, ConsumerWaitsItsPauseThenDrainsOldestFirstAndRests) {
    ReplaceWithEmpty();
    for (const char* text : {"test1", "test2", "test1"}) {
        Append(text);
    }
    const auto consumer = Launch(&Consumer, 1);

    // Items are waiting from the start, yet nothing is shown before the first pause ends.
    clock.RunUntil(299ms, 1);
    EXPECT_TRUE(display.Shows().empty());

    struct Expected {
        Ms at;
        std::size_t shows;
        Items left;
    };
    // A removal comes 25 ms after each show. At 375 ms it takes the last item and no zero is
    // shown; the consumer rests 300 ms, finds nothing at 675 ms and rests again.
    const Expected steps[] = {
        {300ms, 1, {"test1", "test2", "test1"}},
        {325ms, 2, {"test2", "test1"}},
        {350ms, 3, {"test1"}},
        {375ms, 3, {}},
        {675ms, 3, {}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(clock.Step(1), step.at);
        EXPECT_EQ(display.Shows().size(), step.shows) << "at " << step.at.count();
        EXPECT_EQ(Snapshot(), step.left) << "at " << step.at.count();
    }

    using Shown = std::pair<Ms, std::string>;
    EXPECT_EQ(TimedShows(), (std::vector<Shown>{{300ms, "3"}, {325ms, "2"}, {350ms, "1"}}));
    EXPECT_EQ(PausesOf(consumer), (std::vector<Ms>{300ms, 25ms, 25ms, 25ms, 300ms, 300ms}));
}

// The count shown follows the removal: 3 + 1 - 1 = 3 at 325 ms, then 3 + 2 - 1 = 4 at 350 ms. The
// rest drain as 3, 2, 1.
TEST_F(Workers, AppendsDuringADrainHoldOrRaiseTheCountShown) {
    ReplaceWithEmpty();
    for (int i = 0; i < 3; ++i) {
        Append("test1");
    }
    Launch(&Consumer, 1);
    EXPECT_EQ(clock.Step(1), 300ms);  // shows 3
    Append("test2");
    EXPECT_EQ(clock.Step(1), 325ms);  // removes one, shows 3 again
    Append("test2");
    Append("test1");
    EXPECT_EQ(clock.Step(1), 350ms);  // removes one, shows 4
    clock.RunUntil(1000ms, 1);

    EXPECT_EQ(display.Texts(), (Items{"3", "3", "4", "3", "2", "1"}));
    EXPECT_EQ(Count(), 0u);
}

TEST_F(Workers, TwoConsumersSharingOneItemBothCarryOn) {
    ReplaceWithEmpty();
    Append("test1");
    Launch(&Consumer, 1);
    Launch(&Consumer, 2);

    // Both count the one item at 300 ms; at 325 ms one removes it and the other finds the
    // list empty, which must neither end nor upset it.
    clock.RunUntil(400ms, 2);
    EXPECT_EQ(Count(), 0u);
    Append("test2");
    clock.RunUntil(1000ms, 2);

    // Two shows come from the first item at 300 ms and two from the second at 625 ms, after both
    // have rested. Which consumer showed first does not matter, as the texts are equal.
    EXPECT_EQ(display.Texts(), (Items{"1", "1", "1", "1"}));
    EXPECT_EQ(Count(), 0u);
    clock.WaitUntilPaused(2);  // both are still there, paused
}

// What another consumer or a press does to the list between a consumer's check and its count.
struct Landing {
    const char* name;
    std::size_t items;
    void (*lands)();
};

// GoogleTest finds this by its name and prints the landing's name in place of the struct's bytes.
void PrintTo(const Landing& landing, std::ostream* out) { *out << landing.name; }

class ChangeBetweenCounts : public Workers, public ::testing::WithParamInterface<Landing> {
protected:
    // Static, so that the hook's lambda can reach it without a capture, and atomic, as the test's
    // thread sets it and the hook takes it. The exchange makes the change land once, leaving later
    // counts undisturbed.
    static inline std::atomic<void (*)()> landing{nullptr};
};

TEST_P(ChangeBetweenCounts, ShowsZeroAndTheConsumerGoesOn) {
    ReplaceWithEmpty();
    for (std::size_t i = 0; i < GetParam().items; ++i) {
        Append("test1");
    }
    landing = GetParam().lands;
    system_calls.between_counts.Replace([] {
        if (auto lands = landing.exchange(nullptr)) {
            lands();
        }
    });
    Launch(&Consumer, 1);

    // At 300 ms the check finds items, the change lands, and the count read afresh is 0. At
    // 325 ms the removal finds the list empty, which must neither end nor upset the consumer.
    clock.RunUntil(400ms, 1);
    // Time stands at 325 ms, not 400, because the clock stops at the last wake-up within the
    // limit. Both items are thus waiting when the 300 ms rest ends at 625 ms.
    Append("test2");
    Append("test2");
    clock.RunUntil(1000ms, 1);

    using Shown = std::pair<Ms, std::string>;
    EXPECT_EQ(TimedShows(), (std::vector<Shown>{{300ms, "0"}, {625ms, "2"}, {650ms, "1"}}))
        << "the count shown must be read afresh at the showing, and the drain go on after it";
}

// Either landing leaves the list empty: one removal is enough for one item, while three need the
// whole list replaced.
INSTANTIATE_TEST_SUITE_P(Workers, ChangeBetweenCounts,
                         ::testing::Values(Landing{"ARemovalTakesTheLastItem", 1,
                                                   [] { RemoveFirst(); }},
                                           Landing{"APressReplacesTheList", 3, &ReplaceWithEmpty}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Workers, ProducerPausesSpan50To149AndItAppendsOnlyItsText) {
    // Set before the launch: with the flag clear a producer returns without pausing, and Launch
    // would wait for it in vain.
    SetRunFlag();
    Reseed(99);
    ReplaceWithEmpty();
    const auto producer = Launch(&Producer2, 1);
    // Enough draws for all 100 values from 50 to 149 to turn up; the fixed seed is there to keep
    // the run repeatable.
    constexpr std::size_t kCycles = 3000;
    for (std::size_t i = 0; i < kCycles; ++i) {
        clock.Step(1);
    }

    const auto pauses = PausesOf(producer);
    ASSERT_EQ(pauses.size(), kCycles + 1);
    std::set<Ms::rep> distinct;
    for (const auto pause : pauses) {
        EXPECT_GE(pause, 50ms);
        EXPECT_LE(pause, 149ms);
        distinct.insert(pause.count());
    }
    EXPECT_EQ(distinct.size(), 100u);

    const auto items = Snapshot();
    EXPECT_EQ(items.size(), kCycles);
    EXPECT_TRUE(
        std::all_of(items.begin(), items.end(), [](auto& item) { return item == "test2"; }));
}

TEST_F(Workers, TwoProducersFillTheListInTheOrderOfTheirAppends) {
    SetRunFlag();
    Reseed(5);
    ReplaceWithEmpty();
    std::map<std::thread::id, std::string> text_of;
    text_of[Launch(&Producer1, 1)] = "test1";
    text_of[Launch(&Producer2, 2)] = "test2";

    for (int i = 0; i < 300; ++i) {
        const auto before = Snapshot();
        const Ms now = clock.Step(2);
        // Both producers may wake in the same millisecond, and their appends may then come in
        // either order, so the texts due are compared as a multiset.
        std::multiset<std::string> due;
        for (const auto& request : clock.Requests()) {
            // The list of requests also holds past pauses and those just begun. Past ones ended
            // before now and new ones end at least 50 ms later, so equality picks out just the
            // workers this step woke.
            if (request.start + request.duration == now) {
                due.insert(text_of.at(request.thread));
            }
        }
        const auto after = Snapshot();
        // Checked first and fatally: the two comparisons below step through after by the length of
        // before and would run past its end if it were shorter.
        ASSERT_EQ(after.size(), before.size() + due.size()) << "at " << now.count();
        ASSERT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
        const std::multiset<std::string> appended(after.begin() + std::ssize(before), after.end());
        ASSERT_EQ(appended, due) << "at " << now.count();
    }
}

TEST_F(Workers, ProducerEndsAtOnceWhileTheRunFlagIsClear) {
    ReplaceWithEmpty();
    // Called on the test's own thread, so returning is part of the check: a pause here would block
    // for good, since this thread is the one that steps the clock.
    Producer("test1");
    EXPECT_EQ(Count(), 0u);
    EXPECT_TRUE(clock.Requests().empty());
}

}  // namespace
}  // namespace pipeline

#include "pipeline/paced_hand_over.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace pipeline {
namespace {

using namespace std::chrono_literals;

// One call on the hand-over and what it must give. The test's own thread plays both sides: a
// worker's Put, and the UI thread's Take on a wake-up or at a frame's end.
struct Step {
    bool put = false;
    std::string text;    // Put: the text handed over; Take: the text it must give, "" for none
    bool wakes = false;  // Put: whether it must ask for a wake-up
};

Step Put(std::string text, bool wakes) { return {true, std::move(text), wakes}; }
Step Take(std::string text) { return {false, std::move(text), false}; }
Step TakeNothing() { return {false, "", false}; }
constexpr bool kWakes = true;
constexpr bool kNoWake = false;

struct Case {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PacedHandOverCase : public ::testing::TestWithParam<Case> {};

TEST_P(PacedHandOverCase, WakesAndTakesAsTheFramesGo) {
    PacedHandOver hand_over;
    const auto& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.put) {
            EXPECT_EQ(hand_over.Put(step.text), step.wakes)
                << "step " << i << ": Put(\"" << step.text << "\") "
                << (step.wakes ? "must wake the UI thread: no wake-up pending and no frame open"
                               : "must not wake the UI thread: a wake-up or a frame is pending");
        } else {
            const std::optional<std::string> taken = hand_over.Take();
            const std::optional<std::string> expected =
                step.text.empty() ? std::nullopt : std::optional(step.text);
            EXPECT_EQ(taken, expected)
                << "step " << i << ": Take must give "
                << (expected ? "the newest text waiting" : "nothing, as nothing waits");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PacedHandOverCase,
    ::testing::Values(
        Case{"LoneTextWakesAndIsTakenAtOnce", {Put("7", kWakes), Take("7")}},
        Case{"BurstWithinAFrameWakesOnceAndItsEndTakesTheNewest",
             {Put("3", kWakes), Take("3"), Put("2", kNoWake), Put("1", kNoWake), Put("0", kNoWake),
              Take("0")}},
        Case{"BurstBeforeTheWakeUpIsTakenAsItsNewest",
             {Put("3", kWakes), Put("2", kNoWake), Put("1", kNoWake), Take("1"), TakeNothing()}},
        Case{"LastTextOfEachFrameLandsWhileTextsKeepComing",
             {Put("3", kWakes), Take("3"), Put("2", kNoWake), Take("2"), Put("1", kNoWake),
              Take("1"), TakeNothing()}},
        Case{"FrameWithNothingClosesAndTheNextTextWakesAgain",
             {Put("5", kWakes), Take("5"), TakeNothing(), Put("4", kWakes), Take("4"),
              TakeNothing(), TakeNothing(), Put("3", kWakes)}},
        Case{"TakeWithNothingWaitingOpensNoFrame", {TakeNothing(), Put("9", kWakes), Take("9")}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Several workers put while one UI thread takes on each wake-up and then frame after frame
// until a frame takes nothing. Each Put is stamped just before and just after it from one
// counter: a text whose Put ended before another's began is the older of the two.
TEST(PacedHandOver, ConcurrentPutsEndOnTheLastTextAndNeverGoBack) {
    constexpr std::size_t kWorkers = 4;
    constexpr std::size_t kTexts = 20000;
    struct Stamps {
        long before = 0;
        long after = 0;
    };
    PacedHandOver hand_over;
    std::atomic<long> clock{0};
    std::vector<std::vector<Stamps>> stamps(kWorkers, std::vector<Stamps>(kTexts));
    std::mutex mutex;
    std::condition_variable woken;
    int wake_ups = 0;                     // guarded by mutex
    std::size_t workers_left = kWorkers;  // guarded by mutex

    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (std::size_t i = 0; i < kTexts; ++i) {
                stamps[w][i].before = ++clock;
                const bool wake = hand_over.Put(std::to_string(w) + ":" + std::to_string(i));
                stamps[w][i].after = ++clock;
                if (wake) {
                    std::lock_guard lock(mutex);
                    ++wake_ups;
                    woken.notify_one();
                }
            }
            std::lock_guard lock(mutex);
            --workers_left;
            woken.notify_one();
        });
    }

    // The UI thread: on each wake-up it takes, frame after frame, until a frame takes nothing.
    std::vector<std::string> taken;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool overran = false;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            overran = !woken.wait_until(lock, deadline,
                                        [&] { return wake_ups > 0 || workers_left == 0; });
            if (overran || wake_ups == 0) {
                break;
            }
            --wake_ups;
        }
        while (auto text = hand_over.Take()) {
            taken.push_back(std::move(*text));
            overran = std::chrono::steady_clock::now() > deadline;
            if (overran) {
                break;
            }
            // A short frame, so that texts pile up within it.
            std::this_thread::sleep_for(100us);
        }
        if (overran) {
            break;
        }
    }
    for (auto& worker : workers) {
        worker.join();
    }
    ASSERT_FALSE(overran) << "after 10 s the UI thread was still waiting for a wake-up or "
                             "taking frames that never closed";
    EXPECT_EQ(hand_over.Take(), std::nullopt) << "a text was left waiting with no wake-up asked";
    ASSERT_FALSE(taken.empty());

    struct Origin {
        std::size_t worker;
        std::size_t index;
    };
    const auto origin_of = [](const std::string& text) {
        const auto colon = text.find(':');
        return Origin{std::stoul(text.substr(0, colon)), std::stoul(text.substr(colon + 1))};
    };
    // An older text never follows a newer one: neither one of the same worker, nor one whose Put
    // ended before the Put of a text taken earlier began.
    std::vector<std::optional<std::size_t>> last_of_worker(kWorkers);
    long latest_before = 0;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const auto [worker, index] = origin_of(taken[i]);
        ASSERT_TRUE(!last_of_worker[worker] || index > *last_of_worker[worker])
            << "taken " << taken[i] << " (at " << i << ") after " << worker << ":"
            << *last_of_worker[worker];
        ASSERT_GT(stamps[worker][index].after, latest_before)
            << "taken " << taken[i] << " (at " << i << ") was put before a text taken earlier";
        last_of_worker[worker] = index;
        latest_before = std::max(latest_before, stamps[worker][index].before);
    }
    // The last one taken is the last one put: no Put began after it ended.
    const auto [last_worker, last_index] = origin_of(taken.back());
    const Stamps& last = stamps[last_worker][last_index];
    for (std::size_t w = 0; w < kWorkers; ++w) {
        const Stamps& final_put = stamps[w].back();
        EXPECT_TRUE(&final_put == &last || final_put.before < last.after)
            << "the last text taken, " << taken.back() << ", is older than " << w << ":"
            << kTexts - 1 << ", put after it";
    }
}

}  // namespace
}  // namespace pipeline

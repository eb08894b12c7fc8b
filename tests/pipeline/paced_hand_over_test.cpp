#include "pipeline/paced_hand_over.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace pipeline {
namespace {

using namespace std::chrono_literals;
using Clock = PacedHandOver::Clock;
using Duration = Clock::duration;

TEST(FrameForRefreshRate, IsTheScreensFrameRoundedUpButNeverLongerThanTwentyMs) {
    const struct {
        double hz;
        std::chrono::milliseconds frame;
    } cases[] = {{60, 17ms},  {59.94, 17ms},
                 {144, 7ms},  {50, 20ms},
                 {30, 20ms},  {1, 20ms},
                 {0, 16ms},   {0.5, 16ms},
                 {-60, 16ms}, {std::numeric_limits<double>::quiet_NaN(), 16ms}};
    for (const auto& [hz, frame] : cases) {
        EXPECT_EQ(FrameForRefreshRate(hz), frame) << "a screen of " << hz << " Hz";
    }
}

// --- The UI thread on a clock of the test's own ----------------------------------------------

Clock::time_point fake_now;
Clock::time_point FakeNow() { return fake_now; }

// How the UI thread's frame timer keeps its time.
enum class TimerKind { kOnTime, kOneMsLate, kSystemTick, kOneMsEarly, kWindowsTick };
// Windows' default tick: its SetTimer fires at the first tick after the timer is due.
constexpr Duration kTick = 15625us;
// Windows raises a shorter SetTimer to this.
constexpr Duration kWindowsShortestTimer = 10ms;

const char* Name(TimerKind kind) {
    switch (kind) {
        case TimerKind::kOnTime:
            return "timers on time";
        case TimerKind::kOneMsLate:
            return "timers 1 ms late";
        case TimerKind::kSystemTick:
            return "timers on a 15.625 ms tick";
        case TimerKind::kOneMsEarly:
            return "timers 1 ms early";
        case TimerKind::kWindowsTick:
            return "Windows' timers, due from the last tick and at least 10 ms";
    }
    return "";
}

Duration FiresAt(TimerKind kind, Duration set_at, Duration interval) {
    const Duration due = set_at + interval;
    switch (kind) {
        case TimerKind::kOnTime:
            return due;
        case TimerKind::kOneMsLate:
            return due + 1ms;
        case TimerKind::kSystemTick:
            return (due + kTick - 1ns) / kTick * kTick;
        case TimerKind::kOneMsEarly:
            // As a coarse timer may fire, though never Windows' (the next row). Still a
            // millisecond on: a timer fires on a later pass of the event loop.
            return set_at + std::max<Duration>(interval - 1ms, 1ms);
        case TimerKind::kWindowsTick: {
            // Due its interval after the last tick, so up to a tick early; fired on a tick.
            const Duration due_from_tick =
                set_at / kTick * kTick + std::max<Duration>(interval, kWindowsShortestTimer);
            const Duration fires = (due_from_tick + kTick - 1ns) / kTick * kTick;
            return fires > set_at ? fires : (set_at / kTick + 1) * kTick;
        }
    }
    return due;
}

double Ms(Duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct Text {
    Duration at;  // when a worker hands it over
    std::string text;
};

struct Change {
    Duration at;
    std::size_t index;  // of the text applied, in the order handed over
};

// A worker's Puts at their times, and a UI thread that runs each wake-up at once (it is idle)
// and each frame's end when its timer fires, applying what Take gives and setting its timer as
// Take says, until nothing is left to run.
struct Played {
    std::vector<Change> changes;
    std::optional<Duration> timer_left_at;  // a timer still set when the run gave up
    Duration last_firing_at{};
};

Played Simulate(TimerKind kind, std::chrono::milliseconds frame, const std::vector<Text>& texts) {
    PacedHandOver hand_over(frame, &FakeNow);
    Played run;
    std::optional<Duration> timer_at;
    std::size_t next = 0;
    const Duration give_up = (texts.empty() ? 0s : texts.back().at) + 10s;
    const auto take = [&](Duration now) {
        const PacedHandOver::Taken taken = hand_over.Take();
        if (taken.text) {
            const auto found = std::find_if(texts.begin(), texts.end(),
                                            [&](const Text& t) { return t.text == *taken.text; });
            run.changes.push_back({now, static_cast<std::size_t>(found - texts.begin())});
        }
        timer_at = taken.timer ? std::optional(FiresAt(kind, now, *taken.timer)) : std::nullopt;
    };
    while (next < texts.size() || timer_at) {
        const bool text_first = next < texts.size() && (!timer_at || texts[next].at <= *timer_at);
        const Duration now = text_first ? texts[next].at : *timer_at;
        if (now > give_up) {
            run.timer_left_at = timer_at;
            break;
        }
        fake_now = Clock::time_point(now);
        if (text_first) {
            if (hand_over.Put(texts[next].text)) {
                take(now);
            }
            ++next;
        } else {
            timer_at.reset();
            run.last_firing_at = now;
            take(now);
        }
    }
    return run;
}

class HandOverOnAScreen
    : public ::testing::TestWithParam<std::tuple<TimerKind, double /* screen's Hz */>> {
protected:
    [[nodiscard]] TimerKind Kind() const { return std::get<0>(GetParam()); }
    [[nodiscard]] double Hz() const { return std::get<1>(GetParam()); }
    [[nodiscard]] std::chrono::milliseconds Frame() const { return FrameForRefreshRate(Hz()); }
    [[nodiscard]] std::string Where() const {
        return std::to_string(static_cast<int>(Hz())) + " Hz screen (frame " +
               std::to_string(Frame().count()) + " ms), " + Name(Kind());
    }

    // The longest a text waits for itself or a newer one to show.
    static Duration LongestWait(const Played& run, const std::vector<Text>& texts,
                                std::size_t* longest_text) {
        Duration longest{};
        std::size_t change = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            while (change < run.changes.size() && run.changes[change].index < i) {
                ++change;
            }
            const Duration wait = change < run.changes.size() ? run.changes[change].at - texts[i].at
                                                              : Duration::max();
            if (wait > longest) {
                longest = wait;
                *longest_text = i;
            }
        }
        return longest;
    }

    // What holds in every run: the label changes at most once a frame, never goes back to an
    // older text, shows each text or a newer one within two frames, ends on the last one, and
    // keeps no timer once the texts stop.
    void ExpectPacedAndEndingOnTheLast(const Played& run, const std::vector<Text>& texts) const {
        ASSERT_FALSE(run.changes.empty()) << Where() << ": no text reached the label";
        std::size_t longest_text = 0;
        const Duration longest = LongestWait(run, texts, &longest_text);
        EXPECT_LE(longest, 2 * Frame())
            << Where() << ": " << texts[longest_text].text << ", handed over at "
            << Ms(texts[longest_text].at) << " ms, waited " << Ms(longest)
            << " ms for itself or a newer text to show, more than two frames";
        std::cout << Where() << ": a text waits at most " << Ms(longest) << " ms to show\n";
        for (std::size_t i = 1; i < run.changes.size(); ++i) {
            const Change& before = run.changes[i - 1];
            const Change& change = run.changes[i];
            EXPECT_GE(change.at - before.at, Frame())
                << Where() << ": the label changed twice within a frame, at " << Ms(before.at)
                << " and " << Ms(change.at) << " ms";
            EXPECT_GT(change.index, before.index)
                << Where() << ": the label went back from " << texts[before.index].text << " to "
                << texts[change.index].text;
        }
        EXPECT_EQ(run.changes.back().index, texts.size() - 1)
            << Where() << ": the label ends on " << texts[run.changes.back().index].text
            << ", not on the last text " << texts.back().text;
        EXPECT_FALSE(run.timer_left_at)
            << Where() << ": the frame timer still runs 10 s after the last text";
        // The frame after the last change ends, however late its timer, and nothing follows.
        EXPECT_LE(run.last_firing_at - run.changes.back().at, Frame() + kTick)
            << Where() << ": a quiet display kept its frame timer going until "
            << Ms(run.last_firing_at) << " ms, the last change at " << Ms(run.changes.back().at);
    }
};

// One consumer: a drain's counts, 25 ms apart, begun off the tick.
TEST_P(HandOverOnAScreen, OneConsumersCountsAllReachTheLabelInOrderWithinAMs) {
    std::vector<Text> texts;
    for (int count = 12; count >= 1; --count) {
        texts.push_back({1300us + (12 - count) * 25ms, std::to_string(count)});
    }
    const Played run = Simulate(Kind(), Frame(), texts);
    ExpectPacedAndEndingOnTheLast(run, texts);

    Duration latest = 0s;
    for (std::size_t i = 0; i < run.changes.size(); ++i) {
        const Change& change = run.changes[i];
        EXPECT_EQ(change.index, i)
            << Where() << ": count " << texts[i].text << " never reached the label; it showed "
            << texts[change.index].text << " in its place";
        if (change.index != i) {
            break;
        }
        latest = std::max(latest, change.at - texts[i].at);
        EXPECT_LE(change.at - texts[i].at, 1ms)
            << Where() << ": count " << texts[i].text << " reached the label "
            << Ms(change.at - texts[i].at) << " ms after it was handed over";
    }
    EXPECT_EQ(run.changes.size(), texts.size()) << Where() << ": counts were skipped";
    std::cout << Where() << ": " << run.changes.size() << " of " << texts.size()
              << " counts shown, the latest " << Ms(latest) << " ms after its hand-over\n";
}

// Many consumers: texts far closer together than a frame.
TEST_P(HandOverOnAScreen, BurstOfAHundredWithinAFrameChangesOnceThenShowsTheNewestAtItsEnd) {
    // Begun off the tick, and just before one: a frame's timer set then is due from the tick
    // before, and on Windows fires early, when the rest of the frame is shorter than its
    // shortest timer.
    for (const Duration start : {Duration{1300us}, Duration{15400us}}) {
        SCOPED_TRACE("a burst from " + std::to_string(Ms(start)) + " ms");
        std::vector<Text> texts;
        texts.reserve(100);
        for (int i = 0; i < 100; ++i) {
            texts.push_back({start + i * 100us, std::to_string(i)});
        }
        const Played run = Simulate(Kind(), Frame(), texts);
        ExpectPacedAndEndingOnTheLast(run, texts);
        ASSERT_EQ(run.changes.size(), 2u) << Where() << ": a burst within a frame";
        EXPECT_EQ(run.changes[0].index, 0u) << Where() << ": the burst's first text shows at once";
        EXPECT_EQ(run.changes[0].at, texts[0].at)
            << Where() << ": the burst's first text shows at once";
        std::cout << Where() << ": a burst of 100 from " << Ms(start) << " ms, in "
                  << Ms(texts.back().at - texts.front().at)
                  << " ms, shows its first at once and its newest at " << Ms(run.changes[1].at)
                  << " ms\n";
    }
}

// Several consumers and presses: texts at irregular times, some closer than a frame, some not.
TEST_P(HandOverOnAScreen, IrregularTextsEndOnTheLastAndNeverWaitLongerThanTheTimer) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int> gap_us(1, 30'000);
    std::vector<Text> texts;
    Duration at = 700us;
    for (int i = 0; i < 400; ++i) {
        at += std::chrono::microseconds(gap_us(random));
        texts.push_back({at, std::to_string(i)});
    }
    const Played run = Simulate(Kind(), Frame(), texts);
    ExpectPacedAndEndingOnTheLast(run, texts);
    // A text that comes a frame or more after the last change shows at once.
    for (std::size_t i = 0, change = 0; i < texts.size(); ++i) {
        while (change < run.changes.size() && run.changes[change].at < texts[i].at) {
            ++change;
        }
        const bool frame_passed =
            change == 0 || texts[i].at - run.changes[change - 1].at >= Frame();
        if (frame_passed) {
            ASSERT_LT(change, run.changes.size()) << Where() << ": " << texts[i].text;
            EXPECT_EQ(run.changes[change].index, i)
                << Where() << ": " << texts[i].text << " came "
                << Ms(texts[i].at - (change == 0 ? 0s : run.changes[change - 1].at))
                << " ms after the last change and did not show at once";
            EXPECT_EQ(run.changes[change].at, texts[i].at)
                << Where() << ": " << texts[i].text << " came a frame after the last change";
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<HandOverOnAScreen::ParamType>& param) {
    static const char* const kKinds[] = {"OnTime", "OneMsLate", "SystemTick", "OneMsEarly",
                                         "WindowsTick"};
    return std::string(kKinds[static_cast<int>(std::get<0>(param.param))]) + "At" +
           std::to_string(static_cast<int>(std::get<1>(param.param))) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Timers, HandOverOnAScreen,
    ::testing::Combine(::testing::Values(TimerKind::kOnTime, TimerKind::kOneMsLate,
                                         TimerKind::kSystemTick, TimerKind::kOneMsEarly,
                                         TimerKind::kWindowsTick),
                       ::testing::Values(60.0, 30.0, 1.0)),
    &CaseName);

// A wake-up that could not be sent: the next Put asks for one again, within a frame or after.
TEST(PacedHandOver, AWakeUpThatCouldNotBeSentIsAskedForAgainByTheNextPut) {
    for (const Duration later : {Duration{0}, Duration{30ms}}) {
        SCOPED_TRACE("the next text " + std::to_string(Ms(later)) + " ms later");
        fake_now = Clock::time_point(1s);
        PacedHandOver hand_over(17ms, &FakeNow);
        ASSERT_TRUE(hand_over.Put("1")) << "the first text asks for a wake-up";
        hand_over.WakeUpLost();
        fake_now += later;
        EXPECT_TRUE(hand_over.Put("2"))
            << "after a lost wake-up the next text waits for one that never comes";
        const PacedHandOver::Taken taken = hand_over.Take();
        EXPECT_EQ(taken.text, std::optional<std::string>("2")) << "the wake-up takes the newest";
    }
}

// --- Real threads ------------------------------------------------------------------------------

// Several workers put while one UI thread takes on each wake-up and then whenever Take asks,
// until it asks for nothing. Each Put is stamped just before and just after it from one
// counter: a text whose Put ended before another's began is the older of the two.
TEST(PacedHandOver, ConcurrentPutsEndOnTheLastTextAndNeverGoBack) {
    constexpr std::size_t kWorkers = 4;
    constexpr std::size_t kTexts = 20000;
    struct Stamps {
        long before = 0;
        long after = 0;
    };
    // A short frame, so that texts pile up within it and frames come and go.
    PacedHandOver hand_over(1ms);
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

    // The UI thread: on each wake-up it takes, and again when Take's timer would fire, until
    // Take sets no timer. Woken meanwhile, it takes at once.
    std::vector<std::string> taken;
    const auto deadline = Clock::now() + 10s;
    bool overran = false;
    std::optional<Clock::time_point> timer_at;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            const auto until = timer_at ? std::min(*timer_at, deadline) : deadline;
            woken.wait_until(lock, until,
                             [&] { return wake_ups > 0 || (workers_left == 0 && !timer_at); });
            overran = Clock::now() > deadline;
            const bool woke = wake_ups > 0;
            const bool fired = timer_at && Clock::now() >= *timer_at;
            if (overran || (!woke && !fired)) {
                break;
            }
            if (woke) {
                --wake_ups;
            }
        }
        PacedHandOver::Taken step = hand_over.Take();
        if (step.text) {
            taken.push_back(std::move(*step.text));
        }
        timer_at = step.timer ? std::optional(Clock::now() + *step.timer) : std::nullopt;
    }
    for (auto& worker : workers) {
        worker.join();
    }
    ASSERT_FALSE(overran) << "after 10 s the UI thread was still waiting for a wake-up or "
                             "taking frames that never closed";
    EXPECT_FALSE(timer_at) << "the frame timer still ran once every text was taken";
    EXPECT_EQ(hand_over.Take().text, std::nullopt)
        << "a text was left waiting with no wake-up asked";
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

#include "pipeline/count_display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pipeline {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

constexpr auto kPatience = 5s;

// Remembers what it was shown; attached only when the test says so.
class ListDisplay final : public CountDisplay {
public:
    void Show(std::string text) override {
        std::lock_guard lock(lock_);
        texts_.push_back(std::move(text));
    }
    Texts Shown() {
        std::lock_guard lock(lock_);
        return texts_;
    }

private:
    std::mutex lock_;
    Texts texts_;
};

TEST(CountDisplay, ShowCountReachesOnlyTheDisplayAttachedLast) {
    ListDisplay a;
    ListDisplay b;
    ShowCount("none attached");

    AttachCountDisplay(a);
    ShowCount("1");
    AttachCountDisplay(b);  // replaces a
    ShowCount("2");
    DetachCountDisplay(a);  // a is not attached: b stays
    ShowCount("3");
    DetachCountDisplay(b);
    ShowCount("4");

    EXPECT_EQ(a.Shown(), Texts{"1"}) << "attaching b must replace a";
    EXPECT_EQ(b.Shown(), (Texts{"2", "3"}))
        << "detaching a display that is not attached must leave the attached one alone, and "
           "detaching b must end its shows";
}

// A display whose Show blocks until the test lets it go, recording when each Show ends.
class BlockingDisplay final : public CountDisplay {
public:
    void Show(std::string text) override {
        std::unique_lock lock(lock_);
        events_.push_back("show " + text + " entered");
        changed_.notify_all();
        changed_.wait_for(lock, kPatience, [&] { return released_; });
        events_.push_back("show " + text + " returned");
    }

    bool WaitForEvents(std::size_t count, std::chrono::milliseconds patience) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, patience, [&] { return events_.size() >= count; });
    }
    void Record(std::string event) {
        std::lock_guard lock(lock_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    void Release() {
        std::lock_guard lock(lock_);
        released_ = true;
        changed_.notify_all();
    }
    Texts Events() {
        std::lock_guard lock(lock_);
        return events_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Texts events_;
    bool released_ = false;
};

// Both take a display away from the Shows; the window's safe close rests on it: once they
// return, no worker is in that display's Show.
struct Replacement {
    const char* name;
    void (*take_away)(CountDisplay& attached, CountDisplay& next);
};

class TakingADisplayAway : public ::testing::TestWithParam<Replacement> {
protected:
    ~TakingADisplayAway() override { DetachCountDisplay(next_); }
    ListDisplay next_;
};

TEST_P(TakingADisplayAway, WaitsForAShowInFlightIntoItAndNoShowFollows) {
    BlockingDisplay display;
    AttachCountDisplay(display);

    std::thread consumer([] { ShowCount("7"); });
    ASSERT_TRUE(display.WaitForEvents(1, kPatience)) << "Show never started";

    std::promise<void> taken;
    auto taken_away = taken.get_future();
    std::thread closer([&] {
        GetParam().take_away(display, next_);
        display.Record("taken away");
        taken.set_value();
    });

    // Give a call that does not wait the time to return while Show is still blocked.
    display.WaitForEvents(2, 200ms);
    display.Release();
    const bool returned = taken_away.wait_for(kPatience) == std::future_status::ready;
    consumer.join();
    if (!returned) {
        closer.detach();
        FAIL() << GetParam().name << " did not return after the Show in flight ended";
    }
    closer.join();

    ShowCount("8");
    EXPECT_EQ(display.Events(), (Texts{"show 7 entered", "show 7 returned", "taken away"}))
        << GetParam().name
        << " must wait for the Show in flight into the display it takes away, and no Show may "
           "reach that display afterwards";
}

void DetachIt(CountDisplay& attached, CountDisplay& /*next*/) { DetachCountDisplay(attached); }
void AttachNext(CountDisplay& /*attached*/, CountDisplay& next) { AttachCountDisplay(next); }

INSTANTIATE_TEST_SUITE_P(CountDisplay, TakingADisplayAway,
                         ::testing::Values(Replacement{"Detach", &DetachIt},
                                           Replacement{"AttachAnother", &AttachNext}),
                         [](const ::testing::TestParamInfo<Replacement>& tested) {
                             return tested.param.name;
                         });

// A display whose Show throws, as one may that cannot hand its text over.
class ThrowingDisplay final : public CountDisplay {
public:
    void Show(std::string text) override { throw std::runtime_error("cannot show " + text); }
};

// A caller that catches what a Show throws may still detach the display: the Show has ended.
TEST(CountDisplay, AShowThatThrowsHasEndedForDetaching) {
    ThrowingDisplay display;
    AttachCountDisplay(display);
    EXPECT_THROW(ShowCount("1"), std::runtime_error)
        << "the Show's exception must reach the caller";

    std::promise<void> detached;
    auto detach_done = detached.get_future();
    std::thread closer([&] {
        DetachCountDisplay(display);
        detached.set_value();
    });
    if (detach_done.wait_for(kPatience) != std::future_status::ready) {
        closer.detach();
        FAIL() << "detaching still waited after " << kPatience.count()
               << " s for a Show that had thrown";
    }
    closer.join();
}

// A display whose Show returns once as many Shows as it waits for have entered it, the first
// still inside.
class MeetingDisplay final : public CountDisplay {
public:
    explicit MeetingDisplay(int shows) : shows_(shows) {}
    void Show(std::string /*text*/) override {
        std::unique_lock lock(lock_);
        ++entered_;
        changed_.notify_all();
        const bool met = changed_.wait_for(lock, kPatience, [&] { return entered_ >= shows_; });
        all_met_ = all_met_ && met;
    }
    bool AllMet() {
        std::lock_guard lock(lock_);
        return all_met_;
    }

private:
    const int shows_;
    std::mutex lock_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool all_met_ = true;
};

// Thousands of consumers show through one display: if each waited for the Show before its own
// to end, one slow Show would hold them all.
TEST(CountDisplay, ShowsFromTwoConsumersRunAtOnce) {
    MeetingDisplay display(2);
    AttachCountDisplay(display);
    std::thread first([] { ShowCount("1"); });
    std::thread second([] { ShowCount("2"); });
    first.join();
    second.join();
    DetachCountDisplay(display);
    EXPECT_TRUE(display.AllMet()) << "a consumer's Show waited for another consumer's Show to end";
}

// A display whose every Show stays inside for a while, as one does that waits for the window's
// lock or is preempted on a busy machine; it counts the Shows still inside once told that
// detaching has returned.
class LingeringDisplay final : public CountDisplay {
public:
    static constexpr auto kShowTime = 10ms;

    void Show(std::string /*text*/) override {
        std::this_thread::sleep_for(kShowTime);
        shows_.fetch_add(1, std::memory_order_relaxed);
        late_shows_ += detach_returned_.load() ? 1 : 0;
    }
    void DetachReturned() { detach_returned_ = true; }
    int Shows() const { return shows_.load(); }
    int LateShows() const { return late_shows_.load(); }

private:
    std::atomic<int> shows_{0};
    std::atomic<int> late_shows_{0};
    std::atomic<bool> detach_returned_{false};
};

// Consumers that show, then pause 25 ms, their phases spread so that some Show is always in
// flight.
class OverlappingConsumers {
public:
    OverlappingConsumers(int count, std::chrono::microseconds spread) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, delay = spread * i / count] {
                std::this_thread::sleep_for(delay);
                while (!stop_.load()) {
                    ShowCount("1");
                    std::this_thread::sleep_for(25ms);
                }
            });
        }
    }
    OverlappingConsumers(const OverlappingConsumers&) = delete;
    OverlappingConsumers& operator=(const OverlappingConsumers&) = delete;
    ~OverlappingConsumers() {
        stop_ = true;
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    void Stop() { stop_ = true; }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Closing the window detaches its display: it must not wait for a moment when no consumer is
// in its Show, which with thousands of consumers may never come.
TEST(CountDisplay, DetachWaitsOnlyForTheShowsInFlightWhileShowsOverlapWithoutPause) {
    LingeringDisplay display;
    AttachCountDisplay(display);
    OverlappingConsumers consumers(200, LingeringDisplay::kShowTime + 25ms);
    std::this_thread::sleep_for(300ms);  // every consumer under way
    ASSERT_GT(display.Shows(), 100) << "the consumers never showed";

    std::promise<std::chrono::steady_clock::duration> detached;
    auto took = detached.get_future();
    std::thread closer([&] {
        const auto start = std::chrono::steady_clock::now();
        DetachCountDisplay(display);
        display.DetachReturned();
        detached.set_value(std::chrono::steady_clock::now() - start);
    });
    const bool returned = took.wait_for(kPatience) == std::future_status::ready;
    consumers.Stop();  // lets a detach still waiting return
    closer.join();
    const auto ms = std::chrono::duration<double, std::milli>(took.get()).count();
    const int shows = display.Shows();
    RecordProperty("detach_ms", std::to_string(ms));
    EXPECT_TRUE(returned) << "detaching waited past " << kPatience.count()
                          << " s for a moment with no Show in flight, while Shows kept "
                             "entering; it returned after "
                          << ms << " ms, once the consumers stopped";
    std::this_thread::sleep_for(5 * LingeringDisplay::kShowTime);
    EXPECT_EQ(display.LateShows(), 0) << "a Show was still in the display after detaching";
    EXPECT_EQ(display.Shows(), shows) << "a Show reached the display after detaching";
}

}  // namespace
}  // namespace pipeline

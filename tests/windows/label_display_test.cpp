// The Windows label display in a window of the test's own: held to the frames' cases that every
// front end's display is, on a clock of the test's own with each frame's end the WM_TIMER its
// timer would bring, and given wake-ups that cannot be posted.

#include "app/windows/label_display.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/window_object.h"
#include "running_program.h"
#include "tests/label_display_cases.h"

namespace {

using namespace std::chrono_literals;
using driver::Narrow;
using driver::WindowText;

constexpr auto kDeadline = 10s;

// The frames' clock of a scene played step by step: it moves only when a step says so.
std::chrono::steady_clock::time_point scene_now;
std::chrono::steady_clock::time_point SceneNow() { return scene_now; }

// Posts that fail while it is above 0, as a full queue's do.
std::atomic<int> posts_to_fail{0};
std::atomic<int> posts{0};

BOOL WINAPI FailingPost(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    ++posts;
    if (posts_to_fail > 0) {
        --posts_to_fail;
        return FALSE;
    }
    return PostMessageW(window, message, wparam, lparam);
}

// The frame's timer as the display keeps it, in place of the system's, which never fires: the
// id and period of the one that runs.
struct TimerSeen {
    std::optional<UINT_PTR> id;
    UINT ms = 0;
};
TimerSeen timer_seen;

UINT_PTR WINAPI SeeSetTimer(HWND /*window*/, UINT_PTR id, UINT ms, TIMERPROC /*procedure*/) {
    timer_seen = {id, ms};
    return id;
}
BOOL WINAPI SeeKillTimer(HWND /*window*/, UINT_PTR id) {
    const bool running = timer_seen.id == id;
    timer_seen = {};
    return running ? TRUE : FALSE;
}

// A label with a display of its own, posting through FailingPost. On the scene's clock, its
// frame's timer is the test's; on the steady clock, the system's.
class DisplayWindow final : public app::WindowObject {
public:
    enum class Time { kStepped, kReal };

    explicit DisplayWindow(Time time = Time::kReal) {
        driver::MakeTopLevelWindow(L"DisplayWindow", &DisplayWindow::Procedure, this, false);
        label_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 150, 20, Handle(),
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        app::LabelDisplayCalls calls{.post = &FailingPost};
        if (time == Time::kStepped) {
            calls.set_timer = &SeeSetTimer;
            calls.kill_timer = &SeeKillTimer;
        }
        display_.emplace(
            label_, [this] { shown_.push_back(Narrow(WindowText(label_))); },
            time == Time::kStepped ? &SceneNow : &pipeline::PacedHandOver::SteadyNow, calls);
    }
    DisplayWindow(const DisplayWindow&) = delete;
    DisplayWindow& operator=(const DisplayWindow&) = delete;
    ~DisplayWindow() {
        display_.reset();
        DestroyHandle();
    }

    [[nodiscard]] HWND Label() const { return label_; }
    app::LabelDisplay& Display() { return *display_; }
    // Wake-ups the display took, frames' ends apart.
    [[nodiscard]] int Calls() const { return calls_; }

    // Plays a script of label_display_cases.h; returns what each ".", "|" changed the label to.
    std::vector<std::string> Play(const std::string& script) {
        std::vector<std::string> changes;
        std::istringstream steps(script);
        for (std::string step; steps >> step;) {
            const std::size_t shown_before = shown_.size();
            if (step == ".") {
                driver::PumpFor(0ms);
            } else if (step == "+") {
                scene_now += app::FrameOf(Handle());
                continue;
            } else if (step == "|") {
                if (!timer_seen.id) {
                    ADD_FAILURE() << "a frame's end is due, but no frame is open";
                    return changes;
                }
                scene_now += app::FrameOf(Handle());
                SendMessageW(Handle(), WM_TIMER, *timer_seen.id, 0);
            } else {
                std::thread([this, step] { display_->Show(step); }).join();
                continue;
            }
            std::string change;
            for (std::size_t i = shown_before; i < shown_.size(); ++i) {
                change += (change.empty() ? "" : "+") + shown_[i];
            }
            changes.push_back(change.empty() ? "-" : change);
        }
        return changes;
    }

private:
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (display_ && display_->OnMessage(message, wparam)) {
            calls_ += message != WM_TIMER ? 1 : 0;
            return 0;
        }
        return DefWindowProcW(Handle(), message, wparam, lparam);
    }

    HWND label_ = nullptr;
    std::optional<app::LabelDisplay> display_;
    std::vector<std::string> shown_;
    int calls_ = 0;
};

std::string Joined(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

TEST(LabelDisplay, TheLabelFollowsTheFrames) {
    for (const label_display::Case& c : label_display::kCases) {
        SCOPED_TRACE(c.label);
        timer_seen = {};
        DisplayWindow window(DisplayWindow::Time::kStepped);
        EXPECT_EQ(Joined(window.Play(c.script)), c.changes) << "what the label changed to";
        EXPECT_EQ(window.Calls(), c.calls) << "the wake-ups the window took";
        EXPECT_EQ(timer_seen.id.has_value(), c.frame_open)
            << (c.frame_open ? "no frame's timer runs, though a frame is open"
                             : "the frame's timer runs on, though no frame is open");
        if (timer_seen.id) {
            EXPECT_EQ(std::chrono::milliseconds(timer_seen.ms), app::FrameOf(window.Handle()))
                << "the frame's timer is set for a whole frame";
        }
    }
}

TEST(LabelDisplay, AWakeUpThatCouldNotBePostedIsPostedAgainForTheNextText) {
    DisplayWindow window;
    posts_to_fail = 1;
    std::thread([&] { window.Display().Show("1"); }).join();
    EXPECT_EQ(posts, 1) << "the first text asks for a wake-up";
    driver::PumpFor(50ms);
    std::thread([&] { window.Display().Show("2"); }).join();
    EXPECT_EQ(posts, 2) << "after a wake-up that could not be posted, the next text asks for none";
    EXPECT_TRUE(driver::PumpUntil([&] { return WindowText(window.Label()) == L"2"; }, kDeadline))
        << "after a wake-up that could not be posted the label is frozen at \""
        << Narrow(WindowText(window.Label())) << "\"";
}

TEST(LabelDisplay, AWakeUpAfterAnErrorBoxThatCouldNotBePostedLeavesTheNextTextFreeToAskAgain) {
    DisplayWindow window;
    std::thread([&] { window.Display().Show("1"); }).join();
    // The wake-up goes, as an error box's own loop may take it: the text still waits.
    MSG taken{};
    ASSERT_TRUE(PeekMessageW(&taken, window.Handle(), WM_APP + 1, WM_APP + 1, PM_REMOVE));
    posts_to_fail = 1;
    window.Display().WakeUp();
    const int before = posts;
    std::thread([&] { window.Display().Show("2"); }).join();
    EXPECT_EQ(posts, before + 1)
        << "after the box, a wake-up that could not be posted must leave the next text free to "
           "ask for one";
    EXPECT_TRUE(driver::PumpUntil([&] { return WindowText(window.Label()) == L"2"; }, kDeadline))
        << "after the box's wake-up could not be posted the label is frozen at \""
        << Narrow(WindowText(window.Label())) << "\"";
}

}  // namespace

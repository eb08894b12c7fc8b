#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace pipeline {

// The frame a display is paced by, for a screen of refresh_rate_hz, rounded up so that a frame
// never ends early: at most 20 ms, so that one consumer's counts, 25 ms apart, all reach the
// label on any screen, and 16 ms where the screen reports no rate (below 1 Hz).
std::chrono::milliseconds FrameForRefreshRate(double refresh_rate_hz);

// The newest text on its way from the workers to a display's UI thread, paced by time: the
// label changes at most once a frame. A text that comes when a frame has passed since the last
// one was applied wakes the UI thread at once, whether or not the frame's timer has fired yet,
// so a late timer never holds a text back; texts that come within a frame replace the waiting
// one, and the frame's end applies the newest. While no texts come the UI thread runs nothing
// and keeps no timer.
class PacedHandOver {
public:
    using Clock = std::chrono::steady_clock;
    using NowFunction = Clock::time_point (*)();

    // The steady clock's time: the clock the frames are measured on, unless a test puts its own.
    static Clock::time_point SteadyNow();

    explicit PacedHandOver(std::chrono::milliseconds frame, NowFunction now = &SteadyNow);

    // UI thread: the frame from now on, as the screen changes.
    void SetFrame(std::chrono::milliseconds frame);

    // Any thread. Leaves text as the newest. True when the caller must wake the UI thread to
    // take it: no wake-up is pending, and no frame is open or the open one is over.
    [[nodiscard]] bool Put(std::string text);

    // Any thread, after a Put that returned true: the wake-up could not be sent, so none is
    // pending, and the next Put asks for one again. Were one pending after all (a Put meanwhile
    // asked for it), the UI thread is only woken once more.
    void WakeUpLost();

    // What the UI thread does after a Take.
    struct Taken {
        std::optional<std::string> text;  // to apply now
        // When to take again: (re)start the frame's timer for this long, rounded up to whole
        // milliseconds as timers take them; none: stop it.
        std::optional<std::chrono::milliseconds> timer;
    };

    // UI thread, on a wake-up and whenever the frame's timer fires, however late or early.
    [[nodiscard]] Taken Take();

    // UI thread, once no Put can come any more: the text still waiting, whatever the frame.
    [[nodiscard]] std::optional<std::string> TakeLast();

private:
    std::mutex mutex_;
    const NowFunction now_;
    std::chrono::milliseconds frame_;           // guarded by mutex_
    std::optional<std::string> text_;           // guarded by mutex_
    std::optional<Clock::time_point> applied_;  // when the last text was taken; guarded by mutex_
    bool wake_pending_ = false;                 // guarded by mutex_
    bool frame_open_ = false;                   // the caller's timer runs; guarded by mutex_
};

}  // namespace pipeline

#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "pipeline/paced_hand_over.h"
#include "pipeline/pipeline.h"

namespace app {

// One frame of the screen that shows window (pipeline::FrameForRefreshRate).
std::chrono::milliseconds FrameOf(HWND window);

// What a LabelDisplay calls to wake the label's parent window and to keep the frame's timer on
// it: the system's, or a test's own.
struct LabelDisplayCalls {
    BOOL(WINAPI* post)(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = &PostMessageW;
    UINT_PTR(WINAPI* set_timer)(HWND window, UINT_PTR id, UINT ms, TIMERPROC) = &SetTimer;
    BOOL(WINAPI* kill_timer)(HWND window, UINT_PTR id) = &KillTimer;
};

// The consumer's counts, shown as the text of a static control. While it lives it is the
// attached display; it detaches before it goes, so it must go before the label does. Made on
// the label's thread, whose parent window's procedure passes it every message first.
class LabelDisplay final : public pipeline::CountDisplay {
public:
    // The label's parent window is woken with a posted message and keeps the frame's timer.
    // text_shown: called on the label's thread after each text the label takes; now: as
    // pipeline::PacedHandOver takes it.
    explicit LabelDisplay(
        HWND label, std::function<void()> text_shown = {},
        pipeline::PacedHandOver::NowFunction now = &pipeline::PacedHandOver::SteadyNow,
        LabelDisplayCalls calls = {});
    LabelDisplay(const LabelDisplay&) = delete;
    LabelDisplay& operator=(const LabelDisplay&) = delete;
    ~LabelDisplay() override;

    // Any thread: leaves text for the label's thread and returns. The label follows the texts
    // as pipeline::PacedHandOver paces them.
    void Show(std::string text) override;

    // The label's thread, from the window's procedure: true when the message was the display's
    // alone. A change of the screen's mode or density reads the frame again.
    bool OnMessage(UINT message, WPARAM wparam);

    // The label's thread: stops the frame's timer, and wakes the display to take what waits.
    void StopFrameTimer() noexcept;
    void WakeUp() noexcept;

private:
    void TakeText();

    HWND label_;
    HWND window_;
    std::function<void()> text_shown_;
    LabelDisplayCalls calls_;
    pipeline::PacedHandOver hand_over_;
};

}  // namespace app

#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "pipeline/paced_hand_over.h"
#include "pipeline/pipeline.h"

namespace app {

// The consumer's counts, shown as the text of a static control. While it lives it is the
// attached display; it detaches before it goes, so it must go before the label does. Made on
// the label's thread, whose parent window's procedure passes it every message first.
class LabelDisplay final : public pipeline::CountDisplay {
public:
    using PostFunction = BOOL(WINAPI*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    // The label's parent window is woken with a posted message and keeps the frame's timer.
    // text_shown: called on the label's thread after each text the label takes; now: as
    // pipeline::PacedHandOver takes it; post: what posts the wake-up, a test's own.
    explicit LabelDisplay(
        HWND label, std::function<void()> text_shown = {},
        pipeline::PacedHandOver::NowFunction now = &pipeline::PacedHandOver::SteadyNow,
        PostFunction post = &PostMessageW);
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
    PostFunction post_;
    pipeline::PacedHandOver hand_over_;
};

}  // namespace app

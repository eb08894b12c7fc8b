#pragma once

#include <windows.h>

#include <string>

#include "pipeline/paced_hand_over.h"
#include "pipeline/pipeline.h"

namespace app {

// The consumer's counts, shown as the text of a static control. While it lives it is the
// attached display; it detaches before it goes, so it must go before the label does. Made on
// the label's thread, whose parent window's procedure passes it the messages it names.
class LabelDisplay final : public pipeline::CountDisplay {
public:
    // The label's parent window is woken with a posted message and keeps the frame's timer.
    explicit LabelDisplay(HWND label);
    LabelDisplay(const LabelDisplay&) = delete;
    LabelDisplay& operator=(const LabelDisplay&) = delete;
    ~LabelDisplay() override;

    // Any thread: leaves text for the label's thread and returns. The label's thread applies
    // the newest text waiting, at once after a quiet frame and otherwise at the frame's end, so
    // the label follows the texts in the order of the calls and ends on the last.
    void Show(std::string text) override;

    // The label's thread, from window's procedure: true when the message was the display's.
    bool OnMessage(UINT message, WPARAM wparam);

private:
    void TakeText();

    HWND label_;
    HWND window_;
    pipeline::PacedHandOver hand_over_;
};

}  // namespace app

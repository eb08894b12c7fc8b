#pragma once

#include <string>

namespace pipeline {

// Where the consumer shows its counts. The window implements it.
class CountDisplay {
public:
    CountDisplay() = default;
    CountDisplay(const CountDisplay&) = delete;
    CountDisplay& operator=(const CountDisplay&) = delete;
    virtual ~CountDisplay() = default;

    // Called on workers' threads, by several at once: hands text to the thread that owns the
    // display and returns. It must not touch the display itself, nor attach or detach a display,
    // nor wait for a thread that does: attaching and detaching wait for the Shows in flight.
    virtual void Show(std::string text) = 0;
};

// Makes display the one that ShowCount reaches, in place of any other, once the Shows in flight
// into that other have returned.
void AttachCountDisplay(CountDisplay& display);

// If display is the attached one, detaches it. Returns once the Shows already in flight into
// it have returned: none enters once it is waiting, and none reaches it afterwards.
void DetachCountDisplay(CountDisplay& display);

// Passes text to the attached display's Show; does nothing when none is attached. What Show
// throws passes through, the Show counted as returned.
void ShowCount(std::string text);

}  // namespace pipeline

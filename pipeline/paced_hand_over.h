#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace pipeline {

// The newest text on its way from the workers to a display's UI thread, paced by the screen:
// the UI thread is woken for the first text after a quiet frame, texts that come within a frame
// only replace the waiting one, and the frame's end takes the newest. While texts keep coming
// the UI thread runs at most one take a frame; while none come it runs none and needs no timer.
class PacedHandOver {
public:
    // Any thread. Leaves text as the newest. True when the caller must wake the UI thread to
    // take it: no wake-up is pending and no frame is open.
    [[nodiscard]] bool Put(std::string text);

    // UI thread, on a wake-up and at each frame's end. Returns the waiting text, if any. A text
    // taken opens a frame: the caller applies it and calls Take again once the frame is over.
    // Nothing taken closes the frame: the caller stops its frame timer, and the next Put wakes.
    [[nodiscard]] std::optional<std::string> Take();

private:
    std::mutex mutex_;
    std::optional<std::string> text_;  // guarded by mutex_
    bool awake_ = false;               // a wake-up is pending or a frame is open; guarded by mutex_
};

}  // namespace pipeline

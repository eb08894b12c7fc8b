/*
 * Texts shown by the pipeline's threads are stamped and stored under one lock, and each store
 * wakes a waiting test, which then reads copies of the list.
 */
#include "recording_display.h"

#include <utility>

RecordingDisplay::RecordingDisplay(Clock now) : now_(now) { pipeline::AttachCountDisplay(*this); }

RecordingDisplay::Stamp RecordingDisplay::RealNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

RecordingDisplay::~RecordingDisplay() { pipeline::DetachCountDisplay(*this); }

void RecordingDisplay::Show(std::string text) {
    {
        // Stamped under the lock, so that Shows of consumers at once are listed in time order.
        std::lock_guard lock(lock_);
        shows_.push_back({now_(), std::move(text)});
    }
    shown_.notify_all();
}

std::vector<RecordingDisplay::Shown> RecordingDisplay::Shows() {
    std::lock_guard lock(lock_);
    return shows_;
}

std::vector<std::string> RecordingDisplay::Texts() {
    std::vector<std::string> texts;
    // Shows() returns a copy that lives through the loop, so moving its texts out leaves the
    // record intact.
    for (auto& shown : Shows()) {
        texts.push_back(std::move(shown.text));
    }
    return texts;
}

bool RecordingDisplay::WaitUntil(Enough enough, std::chrono::seconds patience) {
    std::unique_lock lock(lock_);
    // `enough` runs with lock_ held, so it must not call back into this display: the mutex is not
    // recursive.
    return shown_.wait_for(lock, patience, [&] { return enough(shows_); });
}

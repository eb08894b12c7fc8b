/*
 * Keeps one waiting text under a mutex and decides when the UI thread should take it. Put stores
 * the text and says whether a wake-up is needed; Take either hands it out and opens a frame, or
 * returns the time left.
 */
#include "pipeline/paced_hand_over.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pipeline {

using namespace std::chrono_literals;

std::chrono::milliseconds FrameForRefreshRate(double refresh_rate_hz) {
    constexpr auto kLongestFrame = 20ms;
    constexpr auto kUnknownRateFrame = 16ms;
    if (!(refresh_rate_hz >= 1)) {  // NaN too
        return kUnknownRateFrame;
    }
    // 60 Hz gives 16.67, so 17 ms; 30 Hz gives 34, cut to 20.
    const double ms = std::ceil(1000 / refresh_rate_hz);
    return std::min(std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms)),
                    kLongestFrame);
}

PacedHandOver::Clock::time_point PacedHandOver::SteadyNow() { return Clock::now(); }

PacedHandOver::PacedHandOver(std::chrono::milliseconds frame, NowFunction now)
    : now_(now), frame_(frame) {}

void PacedHandOver::SetFrame(std::chrono::milliseconds frame) {
    std::lock_guard lock(mutex_);
    frame_ = frame;
}

bool PacedHandOver::Put(std::string text) {
    std::string replaced;  // freed after the lock is released
    std::lock_guard lock(mutex_);
    if (text_) {
        replaced = std::move(*text_);
    }
    text_ = std::move(text);
    // frame_open_ is set only once applied_ holds a time, so the dereference is valid.
    if (wake_pending_ || (frame_open_ && now_() - *applied_ < frame_)) {
        // The wake-up, or the open frame's end, will take it.
        return false;
    }
    wake_pending_ = true;
    return true;
}

void PacedHandOver::WakeUpLost() {
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
}

PacedHandOver::Taken PacedHandOver::Take() {
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
    const Clock::time_point now = now_();
    if (applied_ && now - *applied_ < frame_) {
        // A timer that fires early, or a wake-up within the frame: its end takes what waits.
        frame_open_ = true;
        // With a 17 ms frame, a call 5 ms in asks for 12 ms more.
        return {std::nullopt,
                std::chrono::ceil<std::chrono::milliseconds>(*applied_ + frame_ - now)};
    }
    if (!text_) {
        // With no frame open, the next Put asks for a wake-up itself.
        frame_open_ = false;
        return {};
    }
    applied_ = now;
    frame_open_ = true;
    return {std::exchange(text_, std::nullopt), frame_};
}

std::optional<std::string> PacedHandOver::TakeLast() {
    std::lock_guard lock(mutex_);
    frame_open_ = false;
    // A plain move would leave text_ engaged, so exchange empties it.
    return std::exchange(text_, std::nullopt);
}

}  // namespace pipeline

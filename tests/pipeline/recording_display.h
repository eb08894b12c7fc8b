#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/count_display.h"

// A display that remembers every text shown and when; attached for its whole lifetime.
class RecordingDisplay final : public pipeline::CountDisplay {
public:
    using Stamp = std::chrono::nanoseconds;
    struct Shown {
        Stamp at;
        std::string text;
    };

    using Clock = Stamp (*)();

    // The real monotonic clock.
    static Stamp RealNow();

    // `now` stamps each Show; by default the real monotonic clock.
    explicit RecordingDisplay(Clock now = &RealNow);
    ~RecordingDisplay() override;

    void Show(std::string text) override;

    std::vector<Shown> Shows();
    std::vector<std::string> Texts();

    using Enough = bool (*)(const std::vector<Shown>& shows);

    // Waits until `enough` holds for the texts shown so far; false if `patience` ran out first.
    bool WaitUntil(Enough enough, std::chrono::seconds patience);

private:
    Clock now_;
    std::mutex lock_;
    std::condition_variable shown_;
    std::vector<Shown> shows_;
};

#include "bench/support/stamp_recorder.h"

#include <algorithm>
#include <chrono>

namespace bench {

StampRecorder::StampRecorder(std::size_t capacity)
    : capacity_(capacity), stamps_(std::make_unique<std::atomic<std::int64_t>[]>(capacity)) {
    // Value-initialised, so every page is touched here rather than while measuring.
    for (std::size_t i = 0; i < capacity_; ++i) {
        stamps_[i].store(0, std::memory_order_relaxed);
    }
}

void StampRecorder::Record() {
    if (!open_.load(std::memory_order_acquire)) {
        return;
    }
    const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::size_t slot = claimed_.fetch_add(1, std::memory_order_relaxed);
    if (slot < capacity_) {
        stamps_[slot].store(now, std::memory_order_release);
    }
}

std::vector<std::int64_t> StampRecorder::Stamps() const {
    const std::size_t filled = std::min(Claimed(), capacity_);
    std::vector<std::int64_t> stamps;
    stamps.reserve(filled);
    for (std::size_t i = 0; i < filled; ++i) {
        // A slot claimed but not yet written still reads 0; it is simply left out.
        if (const std::int64_t stamp = stamps_[i].load(std::memory_order_acquire); stamp != 0) {
            stamps.push_back(stamp);
        }
    }
    return stamps;
}

}  // namespace bench

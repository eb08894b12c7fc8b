#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace bench {

// Steady-clock instants marked from any thread without a lock, into room taken up front so
// that marking never allocates.
class StampRecorder {
public:
    explicit StampRecorder(std::size_t capacity);

    void Open() { open_.store(true, std::memory_order_release); }
    void Close() { open_.store(false, std::memory_order_release); }

    // Marks now, while open and while there is room.
    void Record();

    // Marks claimed while open, those beyond the room included.
    std::size_t Claimed() const { return claimed_.load(std::memory_order_acquire); }

    // Nanoseconds of the steady clock, in the order they were claimed; with one marking
    // thread that is the order of time.
    std::vector<std::int64_t> Stamps() const;

private:
    std::size_t capacity_;
    std::unique_ptr<std::atomic<std::int64_t>[]> stamps_;
    std::atomic<bool> open_{false};
    std::atomic<std::size_t> claimed_{0};
};

}  // namespace bench

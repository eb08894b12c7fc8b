/*
 * Sleeps on the calling thread, then sorts the wake-up by the length asked for: 25 ms and 300 ms
 * ends are stamped, others only counted.
 */
#include "bench/pipeline/stamped_pause.h"

#include <atomic>
#include <thread>

namespace bench {
namespace {

using namespace std::chrono_literals;

std::atomic<StampRecorder*> item_pause_recorder{nullptr};
std::atomic<StampRecorder*> cycle_pause_recorder{nullptr};
std::atomic<std::uint64_t> producer_pauses{0};

}  // namespace

void SetPauseRecorders(StampRecorder* item_pause_ends, StampRecorder* cycle_pause_ends) {
    // Release pairs with the acquire in StampedPause, so a worker that sees the pointer also sees
    // the recorder fully constructed.
    item_pause_recorder.store(item_pause_ends, std::memory_order_release);
    cycle_pause_recorder.store(cycle_pause_ends, std::memory_order_release);
}

std::uint64_t ProducerPausesEnded() { return producer_pauses.load(std::memory_order_relaxed); }

void StampedPause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
    StampRecorder* recorder = nullptr;
    if (duration == 25ms) {
        recorder = item_pause_recorder.load(std::memory_order_acquire);
    } else if (duration == 300ms) {
        recorder = cycle_pause_recorder.load(std::memory_order_acquire);
    } else {
        producer_pauses.fetch_add(1, std::memory_order_relaxed);
    }
    // Null until SetPauseRecorders has run, and for every counted pause.
    if (recorder != nullptr) {
        recorder->Record();
    }
}

}  // namespace bench

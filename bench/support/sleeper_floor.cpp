/*
 * Runs threads that sleep like a producer and consumer pipeline but pass only a count between
 * them. Two producers raise the count after each pause; one consumer pauses 300 ms, then drains it
 * with a 25 ms pause per item. StampedPause tells whose pause ended by its length alone, so the
 * lengths must stay distinct. Recorders are reached through atomic pointers that can be swapped
 * while the threads run, and a thread may still be using one just after it is replaced.
 */
#include "bench/support/sleeper_floor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>

#include "pipeline/launch.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

std::atomic<StampRecorder*> item_pause_recorder{nullptr};
std::atomic<StampRecorder*> cycle_pause_recorder{nullptr};
std::atomic<std::uint64_t> producer_pauses{0};
std::atomic<long> waiting{0};
std::atomic<StampRecorder*> floor_recorder{nullptr};

// Takes one item if there is one, as the real removal does on an empty list.
void TakeOne() {
    long count = waiting.load(std::memory_order_relaxed);
    // A failed exchange reloads count, so the loop retries with the fresh value and gives up at 0;
    // the count never goes below zero here.
    while (count > 0 &&
           !waiting.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
}

// A generator of each thread's own, so that no draw waits on another thread.
int DrawPercent() {
    thread_local std::uint32_t state = [] {
        const auto clock =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto id =
            static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        const auto seed = static_cast<std::uint32_t>(clock ^ (id * 0x9E3779B97F4A7C15ULL));
        // The shifts below turn 0 into 0 for ever, so a zero seed becomes 1.
        return seed == 0 ? 1U : seed;
    }();
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<int>(state % 100U);
}

void FloorProducer() {
    for (;;) {
        // The draw is 0 to 99, which keeps this pause clear of the 25 and 300 ms that mark a
        // consumer's.
        StampedPause(50ms + std::chrono::milliseconds(DrawPercent()));
        waiting.fetch_add(1, std::memory_order_relaxed);
    }
}

void FloorConsumer() {
    for (;;) {
        StampedPause(300ms);
        // With 3 waiting this makes three pauses, about 75 ms, and more if a producer adds one
        // meanwhile.
        while (waiting.load(std::memory_order_relaxed) > 0) {
            if (StampRecorder* recorder = floor_recorder.load(std::memory_order_acquire)) {
                recorder->Record();
            }
            StampedPause(25ms);
            TakeOne();
        }
    }
}

}  // namespace

void SetPauseRecorders(StampRecorder* item_pause_ends, StampRecorder* cycle_pause_ends) {
    item_pause_recorder.store(item_pause_ends, std::memory_order_release);
    cycle_pause_recorder.store(cycle_pause_ends, std::memory_order_release);
}

std::uint64_t ProducerPausesEnded() { return producer_pauses.load(std::memory_order_relaxed); }

void StampedPause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
    // Looked up after the sleep, so a recorder set during a pause still gets that pause's end.
    StampRecorder* recorder = nullptr;
    if (duration == 25ms) {
        recorder = item_pause_recorder.load(std::memory_order_acquire);
    } else if (duration == 300ms) {
        recorder = cycle_pause_recorder.load(std::memory_order_acquire);
    } else {
        producer_pauses.fetch_add(1, std::memory_order_relaxed);
    }
    if (recorder != nullptr) {
        recorder->Record();
    }
}

void SetFloorRecorder(StampRecorder* recorder) {
    floor_recorder.store(recorder, std::memory_order_release);
}

void FloorStart() {
    waiting.store(0, std::memory_order_relaxed);
    for (auto entry : {&FloorConsumer, &FloorProducer, &FloorProducer}) {
        try {
            // The workers' own launcher, so that the floor's threads run at their priority.
            pipeline::LaunchDetached(entry);
        } catch (const std::system_error&) {
            // Passed over, as the real start command does.
        }
    }
}

}  // namespace bench

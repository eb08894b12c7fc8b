#include "pipeline/random.h"

#include <atomic>

#include "pipeline/system_calls.h"

namespace pipeline {
namespace {

// The generator's whole state: SplitMix64, whose every draw is one step of this counter. The step
// is a single atomic addition, so draws and reseeds are serialized without a lock that
// thousands of producers would queue on. Constant-initialised: safe to draw to the very end.
std::atomic<std::uint64_t> state{0};

constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15;

}  // namespace

void Reseed(std::uint32_t seed) { state.store(seed, std::memory_order_relaxed); }

std::uint32_t ClockSeed() {
    return static_cast<std::uint32_t>(system_calls.monotonic_clock().count());
}

int DrawPercent() {
    std::uint64_t mixed = state.fetch_add(kStep, std::memory_order_relaxed) + kStep;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EB;
    mixed ^= mixed >> 31;
    // The high 32 bits scaled to 0..99: off from equal by less than one part in 40 million.
    return static_cast<int>(((mixed >> 32) * 100) >> 32);
}

}  // namespace pipeline

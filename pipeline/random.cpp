#include "pipeline/random.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>

namespace pipeline {
namespace {

struct SharedGenerator {
    std::mutex lock;
    std::mt19937 engine;  // guarded by lock
};

SharedGenerator& Generator() {
    // Producers draw until the process ends, so this must outlive static destruction.
    static auto& generator = *new SharedGenerator;
    return generator;
}

std::atomic<SeedFunction> replacement{nullptr};

}  // namespace

void Reseed(std::uint32_t seed) {
    auto& generator = Generator();
    std::lock_guard lock(generator.lock);
    generator.engine.seed(seed);
}

std::uint32_t ClockSeed() {
    if (auto function = replacement.load(std::memory_order_acquire)) {
        return function();
    }
    using Clock = std::chrono::steady_clock;
    static_assert(Clock::is_steady);
    return static_cast<std::uint32_t>(Clock::now().time_since_epoch().count());
}

void SetClockSeedFunction(SeedFunction function) {
    replacement.store(function, std::memory_order_release);
}

int DrawPercent() {
    std::uniform_int_distribution<int> percent(0, 99);
    auto& generator = Generator();
    std::lock_guard lock(generator.lock);
    return percent(generator.engine);
}

}  // namespace pipeline

/*
 * Calls a replaceable function pointer held in an atomic, and returns at once while it is null.
 */
#include "pipeline/between_counts.h"

#include <atomic>

namespace pipeline {
namespace {

std::atomic<BetweenCountsFunction> replacement{nullptr};

}  // namespace

void BetweenCounts() {
    // Loaded once, so the pointer tested is the one called.
    if (auto function = replacement.load(std::memory_order_acquire)) {
        function();
    }
}

void SetBetweenCountsFunction(BetweenCountsFunction function) {
    replacement.store(function, std::memory_order_release);
}

}  // namespace pipeline

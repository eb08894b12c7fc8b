#include "pipeline/pause.h"

#include <atomic>
#include <thread>

namespace pipeline {
namespace {

std::atomic<PauseFunction> replacement{nullptr};

}  // namespace

void Pause(std::chrono::milliseconds duration) {
    if (auto function = replacement.load(std::memory_order_acquire)) {
        function(duration);
        return;
    }
    std::this_thread::sleep_for(duration);
}

void SetPauseFunction(PauseFunction function) {
    replacement.store(function, std::memory_order_release);
}

}  // namespace pipeline

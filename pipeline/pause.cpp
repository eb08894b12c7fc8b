/*
 * Waits through an atomically swappable function pointer: while it is null a pause goes to
 * SystemSleep, and storing null again brings that back.
 */
#include "pipeline/pause.h"

#include <atomic>

#include "pipeline/system_sleep.h"

namespace pipeline {
namespace {

std::atomic<PauseFunction> replacement{nullptr};

}  // namespace

void Pause(std::chrono::milliseconds duration) {
    if (auto function = replacement.load(std::memory_order_acquire)) {
        function(duration);
        return;
    }
    SystemSleep(duration);
}

void SetPauseFunction(PauseFunction function) {
    replacement.store(function, std::memory_order_release);
}

}  // namespace pipeline

#include "pipeline/launch.h"

#include <atomic>
#include <thread>

#include "pipeline/thread_priority.h"

namespace pipeline {
namespace {

std::atomic<LaunchFunction> replacement{nullptr};
std::atomic<long> launched{0};

}  // namespace

void LaunchDetached(ThreadEntry entry) {
    if (auto function = replacement.load(std::memory_order_acquire)) {
        function(entry);
        return;
    }
    // Nothing ever waits for a worker: it runs until the process ends.
    std::thread([entry] {
        SetWorkerPriority();
        entry();
    }).detach();
    launched.fetch_add(1, std::memory_order_relaxed);
}

long WorkersLaunched() { return launched.load(std::memory_order_relaxed); }

void SetLaunchFunction(LaunchFunction function) {
    replacement.store(function, std::memory_order_release);
}

}  // namespace pipeline

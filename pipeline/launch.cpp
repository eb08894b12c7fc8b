/*
 * Starts threads through the replaceable launcher in system_calls and counts them.
 */
#include "pipeline/launch.h"

#include <atomic>

#include "pipeline/system_calls.h"

namespace pipeline {
namespace {

std::atomic<long> launched{0};

}  // namespace

void LaunchDetached(ThreadEntry entry) {
    system_calls.launch(entry);
    // Reached only if launch returned, so a throw leaves the count unchanged.
    launched.fetch_add(1, std::memory_order_relaxed);
}

long WorkersLaunched() { return launched.load(std::memory_order_relaxed); }

}  // namespace pipeline

/*
 * The first claim sets a static flag that nothing clears, so each later call in the same process
 * throws std::logic_error.
 */
#include "own_process.h"

#include <atomic>
#include <stdexcept>

void ClaimProcess() {
    static std::atomic<bool> claimed{false};
    if (claimed.exchange(true)) {
        throw std::logic_error(
            "workers of an earlier test still run in this process: a test that starts workers "
            "needs a process of its own (ctest gives each one its own; by hand, pick one with "
            "--gtest_filter)");
    }
}

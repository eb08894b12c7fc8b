/*
 * Sleeps through the standard library; a zero duration does not block.
 */
#include "pipeline/system_sleep.h"

#include <thread>

namespace pipeline {

void SystemSleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace pipeline

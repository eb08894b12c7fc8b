#pragma once

#include <chrono>

#include "pipeline/system_calls.h"

namespace pipeline {

// The one way workers wait: SystemSleep (system_sleep.h), unless a test has put its own in place
// (system_calls.h).
inline void Pause(std::chrono::milliseconds duration) { system_calls.pause(duration); }

}  // namespace pipeline

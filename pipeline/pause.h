#pragma once

#include <chrono>

namespace pipeline {

// The one way workers wait: SystemSleep (system_sleep.h), unless a test has put its own in place.
void Pause(std::chrono::milliseconds duration);

using PauseFunction = void (*)(std::chrono::milliseconds);

// Puts another wait in place of the real sleep (tests step a virtual clock with it);
// nullptr restores the real sleep.
void SetPauseFunction(PauseFunction function);

}  // namespace pipeline

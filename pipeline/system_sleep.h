#pragma once

#include <chrono>

namespace pipeline {

// Blocks the calling thread for at least duration, using no processor time meanwhile, at the
// finest resolution the system offers. Each platform has its own definition.
void SystemSleep(std::chrono::milliseconds duration);

}  // namespace pipeline

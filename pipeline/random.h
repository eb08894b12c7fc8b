#pragma once

#include <cstdint>

namespace pipeline {

// Starts the process's one pseudo-random generator again from seed.
void Reseed(std::uint32_t seed);

// The low 32 bits of the high-resolution monotonic clock (system_calls.monotonic_clock), as a
// seed.
std::uint32_t ClockSeed();

// A whole number from 0 to 99, each equally likely. Draws and reseeds are serialized.
int DrawPercent();

}  // namespace pipeline

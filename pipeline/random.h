#pragma once

#include <cstdint>

namespace pipeline {

// Starts the process's one pseudo-random generator again from seed.
void Reseed(std::uint32_t seed);

// The low 32 bits of the high-resolution monotonic clock, as a seed.
std::uint32_t ClockSeed();

using SeedFunction = std::uint32_t (*)();

// Puts another source in place of the clock for ClockSeed (tests give each start a known seed
// with it, to see that the start reseeds); nullptr restores the clock.
void SetClockSeedFunction(SeedFunction function);

// A whole number from 0 to 99, each equally likely. Draws and reseeds are serialized.
int DrawPercent();

}  // namespace pipeline

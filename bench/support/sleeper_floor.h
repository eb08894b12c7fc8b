#pragma once

#include <chrono>
#include <cstdint>

#include "bench/support/stamp_recorder.h"

namespace bench {

// The floor the pipeline is measured against: threads that sleep as its workers do and do
// nothing else. No list, no lock, no shared generator, no display. They keep one atomic count
// of waiting items so that the floor consumer makes as many 25 ms sleeps as the real one would.
// Every sleep goes through StampedPause, as the pipeline's pauses do in a load phase.

// Marks when each consumer pause ends: the 25 ms pause before a removal, and the 300 ms
// pause before a count check. The producers' pauses (50 to 149 ms) are never marked.
void SetPauseRecorders(StampRecorder* item_pause_ends, StampRecorder* cycle_pause_ends);

// Producer pauses ended so far: each is followed at once by an append, so over a window this
// counts the items appended in it.
std::uint64_t ProducerPausesEnded();

// Sleeps for duration, then marks its end if it is one of the consumer's pauses, or counts it
// if it is a producer's. The pipeline's pause and the floor's sleeps both go through it, so
// both pay the same.
void StampedPause(std::chrono::milliseconds duration);

// Where the floor consumer marks the moments the real one would show a count; nullptr for none.
void SetFloorRecorder(StampRecorder* recorder);

// The floor's start command: zeroes the count and launches a floor consumer and two floor
// producers on detached threads. Returns at once.
void FloorStart();

}  // namespace bench

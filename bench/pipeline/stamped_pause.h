#pragma once

#include <chrono>

#include "bench/support/stamp_recorder.h"

namespace bench {

// Marks when each consumer pause ends: the 25 ms pause before a removal, and the 300 ms
// pause before a count check. The producers' pauses (50 to 149 ms) are never marked.
void SetPauseRecorders(StampRecorder* item_pause_ends, StampRecorder* cycle_pause_ends);

// Sleeps for duration, then marks its end if it is one of the consumer's pauses. The
// pipeline's pause and the floor's sleeps both go through it, so both pay the same.
void StampedPause(std::chrono::milliseconds duration);

}  // namespace bench

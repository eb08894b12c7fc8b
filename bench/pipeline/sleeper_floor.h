#pragma once

#include "bench/support/stamp_recorder.h"

namespace bench {

// The floor the pipeline is measured against: threads that sleep as its workers do and do
// nothing else. No list, no lock, no shared generator, no display. They keep one atomic count
// of waiting items so that the floor consumer makes as many 25 ms sleeps as the real one would.
// Every sleep goes through StampedPause, as the pipeline's pauses do in a load phase.

// Where the floor consumer marks the moments the real one would show a count; nullptr for none.
void SetFloorRecorder(StampRecorder* recorder);

// The floor's start command: zeroes the count and launches a floor consumer and two floor
// producers on detached threads. Returns at once.
void FloorStart();

}  // namespace bench

#pragma once

#include <cstddef>

namespace bench {

// What a phase starts: the real workers, or the floor's bare sleepers.
enum class Workers { kPipeline, kFloor };

struct LoadPhase {
    Workers workers = Workers::kPipeline;
    int presses = 1;
    double min_seconds = 5;
    // With one press, go on until this many gaps within drains have been seen.
    std::size_t min_item_gaps = 0;
    double max_seconds = 40;
};

// Starts the workers phase.presses times, lets them settle, then measures processor time per
// wall second and, with one press, the timing of the Shows. Prints its figures exactly.
void RunLoadPhase(const LoadPhase& phase);

// Times each of presses start commands, and the resident memory they add. Prints its figures
// exactly.
void RunStartPhase(Workers workers, int presses);

}  // namespace bench

#pragma once

#include <cstddef>

#include "bench/pipeline/phase_workers.h"

namespace bench {

struct LoadPhase {
    Workers workers = Workers::kPipeline;
    int presses = 1;
    double min_seconds = 5;
    // With one press, go on until this many gaps within drains have been seen.
    std::size_t min_item_gaps = 0;
    double max_seconds = 40;
};

// Starts the workers phase.presses times, lets them settle, then measures processor time per
// wall second and, with one press, the timing of the Shows: each gap within a drain, each
// pause between drains and each gap between drains as a sample of its own, for the run to pool
// with other one-press phases beside it. Prints its figures exactly.
void RunLoadPhase(const LoadPhase& phase);

}  // namespace bench

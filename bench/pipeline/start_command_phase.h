#pragma once

#include "bench/pipeline/phase_workers.h"

namespace bench {

// Times each of presses start commands (each a sample) and measures the resident memory they
// add. Prints its figures exactly.
void RunStartCommandPhase(Workers workers, int presses);

}  // namespace bench

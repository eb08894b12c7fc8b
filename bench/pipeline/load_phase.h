#pragma once

#include <cstddef>

namespace bench {

// What a phase starts: the real workers, or the floor's bare sleepers.
enum class Workers { kPipeline, kFloor };

// Starts the workers presses times (from 1000 presses on timing each start command, for its
// samples, median and 99th percentile, and measuring the memory the presses add), lets them
// settle, then measures for 5 s processor time per wall second and Shows per item appended.
// With one press it goes on until it has seen min_item_gaps gaps within drains, and prints the
// timing of the Shows: each gap within a drain and each pause between drains a sample of its
// own, for the run to pool with other one-press phases beside it. Prints its figures exactly.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the one call names each.
void RunLoadPhase(Workers workers, int presses, std::size_t min_item_gaps);

}  // namespace bench

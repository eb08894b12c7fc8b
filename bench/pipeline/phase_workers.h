#pragma once

#include <cstddef>

#include "bench/support/stamp_recorder.h"

namespace bench {

// What a phase starts: the real workers, or the floor's bare sleepers.
enum class Workers { kPipeline, kFloor };

// Both kinds of worker mark their Shows into the recorder returned; the pipeline's through a
// display. Neither is ever freed: the workers go on marking until the process ends.
StampRecorder& AttachRecorder(Workers workers, std::size_t capacity);

// One press: the pipeline's start command, or the floor's.
void StartWorkers(Workers workers);

}  // namespace bench

#include "bench/pipeline/phase_workers.h"

#include "bench/pipeline/sleeper_floor.h"
#include "bench/pipeline/stamp_display.h"
#include "pipeline/pipeline.h"

namespace bench {

StampRecorder& AttachRecorder(Workers workers, std::size_t capacity) {
    auto& recorder = *new StampRecorder(capacity);
    if (workers == Workers::kPipeline) {
        pipeline::AttachCountDisplay(*new StampDisplay(recorder));
    } else {
        SetFloorRecorder(&recorder);
    }
    return recorder;
}

void StartWorkers(Workers workers) {
    if (workers == Workers::kPipeline) {
        pipeline::StartCommand();
    } else {
        FloorStart();
    }
}

}  // namespace bench

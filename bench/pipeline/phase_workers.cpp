#include "bench/pipeline/phase_workers.h"

#include <string>

#include "bench/pipeline/sleeper_floor.h"
#include "pipeline/pipeline.h"

namespace bench {
namespace {

// A display that only marks when each count was shown: about the cheapest hand-over there is,
// so that what is measured is the pipeline.
class StampDisplay final : public pipeline::CountDisplay {
public:
    explicit StampDisplay(StampRecorder& recorder) : recorder_(recorder) {}

    void Show(std::string /*text*/) override { recorder_.Record(); }

private:
    StampRecorder& recorder_;
};

}  // namespace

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

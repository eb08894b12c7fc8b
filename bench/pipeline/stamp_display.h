#pragma once

#include <string>

#include "bench/support/stamp_recorder.h"
#include "pipeline/count_display.h"

namespace bench {

// A display that only marks when each count was shown: about the cheapest hand-over there is,
// so that what is measured is the pipeline.
class StampDisplay final : public pipeline::CountDisplay {
public:
    explicit StampDisplay(StampRecorder& recorder);

    void Show(std::string text) override;

private:
    StampRecorder& recorder_;
};

}  // namespace bench

#pragma once

#include <string>

#include "pipeline/pipeline.h"

class QLabel;

namespace app {

// The consumer's counts, shown as the text of a label. While it lives it is the attached
// display; it detaches before it goes, so it must go before the label does.
class LabelDisplay final : public pipeline::CountDisplay {
public:
    explicit LabelDisplay(QLabel& label);
    ~LabelDisplay() override;

    // Any thread: queues text for the label's own thread, in the order of the calls, and returns.
    void Show(std::string text) override;

private:
    QLabel& label_;
};

}  // namespace app

#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "pipeline/pipeline.h"

class QLabel;

namespace app {

// The consumer's counts, shown as the text of a label. While it lives it is the attached
// display; it detaches before it goes, so it must go before the label does. Made on the label's
// thread.
class LabelDisplay final : public QObject, public pipeline::CountDisplay {
    Q_OBJECT

public:
    explicit LabelDisplay(QLabel& label);
    ~LabelDisplay() override;

    // Any thread: leaves text for the label's own thread and returns. Texts that come faster
    // than that thread takes them are coalesced: it applies the newest one waiting, so the
    // label goes through the texts in the order of the calls, skips none while it keeps up,
    // and ends on the last. Each text is the label's text as soon as it is applied; the label
    // is repainted at most about once a frame, and always ends painted with its last text.
    void Show(std::string text) override;

signals:
    // A text waits and no call to take it is queued yet.
    void TextWaiting(QPrivateSignal);

private:
    class NewestText;
    class FramePacer;

    std::shared_ptr<NewestText> newest_;
};

}  // namespace app

#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <string>

#include "pipeline/paced_hand_over.h"
#include "pipeline/pipeline.h"

class QLabel;
class QWidget;

namespace app {

// One frame of the screen widget is on (pipeline::FrameForRefreshRate).
std::chrono::milliseconds FrameOf(const QWidget& widget);

// The consumer's counts, shown as the text of a label, paced by the label's screen. While it
// lives it is the attached display. Made and destroyed on the label's thread, and destroyed
// before the label: it detaches first, then leaves the label on the last text handed over.
class LabelDisplay final : public QObject, public pipeline::CountDisplay {
    Q_OBJECT

public:
    // now: as pipeline::PacedHandOver takes it.
    explicit LabelDisplay(QLabel& label, pipeline::PacedHandOver::NowFunction now =
                                             &pipeline::PacedHandOver::SteadyNow);
    ~LabelDisplay() override;

    // Any thread: leaves text for the label's thread and returns. The label's text, and the name
    // a screen reader hears, follow the texts as pipeline::PacedHandOver paces them.
    void Show(std::string text) override;

signals:
    // The label's thread must wake to take a text.
    void TextWaiting(QPrivateSignal);

private:
    // The label's thread, on a wake-up and at each frame's end: TakeText, its error reported
    // over the label's window. A text it could not take is taken again once the box has closed.
    void OnWakeUp();
    void TakeText();

    QLabel& label_;
    pipeline::PacedHandOver hand_over_;
    // Runs only while a frame is open: single-shot, set as each take says.
    QTimer frame_{this};
};

}  // namespace app

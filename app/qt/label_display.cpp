#include "app/qt/label_display.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <utility>

#include "app/qt/error_report.h"

namespace app {

LabelDisplay::LabelDisplay(QLabel& label, pipeline::PacedHandOver::NowFunction now)
    : label_(label), hand_over_(FrameOf(label), now) {
    frame_.setSingleShot(true);
    // Near the frame's end; pipeline::PacedHandOver says what an early or a late one costs.
    frame_.setTimerType(Qt::PreciseTimer);
    connect(&frame_, &QTimer::timeout, this, &LabelDisplay::OnWakeUp);
    // Made before any worker can reach this display, so that a worker's Show writes nothing of
    // it but the hand-over, which its lock guards; the queued call is posted to this display
    // and goes with it.
    connect(this, &LabelDisplay::TextWaiting, this, &LabelDisplay::OnWakeUp, Qt::QueuedConnection);
    pipeline::AttachCountDisplay(*this);
}

LabelDisplay::~LabelDisplay() {
    // Waits for a Show in flight; none starts afterwards, so what is taken now is the last text.
    pipeline::DetachCountDisplay(*this);
    frame_.stop();
    if (auto taken = hand_over_.TakeLast()) {
        label_.setText(QString::fromStdString(*taken));
    }
}

void LabelDisplay::Show(std::string text) {
    if (hand_over_.Put(std::move(text))) {
        emit TextWaiting(QPrivateSignal());
    }
}

void LabelDisplay::OnWakeUp() {
    if (QMessageBox* box = CallReportingErrors(*label_.window(), [this] { TakeText(); })) {
        connect(box, &QDialog::finished, this, &LabelDisplay::OnWakeUp, Qt::UniqueConnection);
    }
}

void LabelDisplay::TakeText() {
    // The label may have moved to another screen; Qt keeps each screen's rate at hand.
    hand_over_.SetFrame(FrameOf(label_));
    auto taken = hand_over_.Take();
    if (taken.text) {
        // QLabel tells accessibility clients that its name changed.
        label_.setText(QString::fromStdString(*taken.text));
    }
    if (taken.timer) {
        frame_.start(*taken.timer);
    } else {
        frame_.stop();
    }
}

std::chrono::milliseconds FrameOf(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    return pipeline::FrameForRefreshRate(screen != nullptr ? screen->refreshRate() : 0);
}

}  // namespace app

#include "app/qt/label_display.h"

#include <QLabel>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <cmath>
#include <utility>

namespace app {
namespace {

constexpr int kFallbackFrameMs = 16;

}  // namespace

LabelDisplay::LabelDisplay(QLabel& label) : label_(label) {
    frame_.setSingleShot(true);
    // A frame that ends early would let two changes into it.
    frame_.setTimerType(Qt::PreciseTimer);
    connect(&frame_, &QTimer::timeout, this, &LabelDisplay::TakeNewest);
    // Made before any worker can reach this display, so that a worker's Show writes nothing of
    // it but the hand-over, which its lock guards; the queued call is posted to this display
    // and goes with it.
    connect(this, &LabelDisplay::TextWaiting, this, &LabelDisplay::TakeNewest,
            Qt::QueuedConnection);
    pipeline::AttachCountDisplay(*this);
}

LabelDisplay::~LabelDisplay() {
    // Waits for a Show in flight; none starts afterwards, so what is taken now is the last text.
    pipeline::DetachCountDisplay(*this);
    frame_.stop();
    if (auto taken = hand_over_.Take()) {
        label_.setText(QString::fromStdString(*taken));
    }
}

void LabelDisplay::Show(std::string text) {
    if (hand_over_.Put(std::move(text))) {
        emit TextWaiting(QPrivateSignal());
    }
}

void LabelDisplay::TakeNewest() {
    // Nothing taken closes the frame: the timer stays stopped until the next wake-up.
    if (auto taken = hand_over_.Take()) {
        // QLabel tells accessibility clients that its name changed.
        label_.setText(QString::fromStdString(*taken));
        frame_.start(FrameMs(label_));
    }
}

int FrameMs(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    const qreal rate = screen != nullptr ? screen->refreshRate() : 0;
    return rate >= 1 ? static_cast<int>(std::ceil(1000 / rate)) : kFallbackFrameMs;
}

}  // namespace app

/*
 * Shows a plain label and rewrites its text from a repeating timer.
 */
#include "bench/window/frame_label.h"

#include <QString>

#include "app/qt/label_display.h"

namespace bench {

FrameLabel::FrameLabel() : label_(new QLabel(QStringLiteral("Label1"), &window_)) {
    window_.resize(135, 103);
    label_->setGeometry(4, 48, 109, 21);
    window_.show();
    frame_.setTimerType(Qt::PreciseTimer);
    // Runs 101 to 199, then 100, so each text differs from the last and has three digits.
    QObject::connect(&frame_, &QTimer::timeout, label_,
                     [this] { label_->setText(QString::number(100 + ++changes_ % 100)); });
    frame_.start(app::FrameOf(*label_));
}

}  // namespace bench

#include "bench/window/frame_label.h"

#include <QScreen>
#include <QString>

#include <cmath>

namespace bench {

FrameLabel::FrameLabel() : label_(new QLabel(QStringLiteral("Label1"), &window_)) {
    window_.resize(135, 103);
    label_->setGeometry(4, 48, 109, 21);
    window_.show();
    const QScreen* screen = label_->screen();
    const qreal rate = screen != nullptr ? screen->refreshRate() : 0;
    frame_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frame_, &QTimer::timeout, label_,
                     [this] { label_->setText(QString::number(100 + ++changes_ % 100)); });
    // The program's frame: whole milliseconds, rounded up.
    frame_.start(rate >= 1 ? static_cast<int>(std::ceil(1000 / rate)) : 16);
}

}  // namespace bench

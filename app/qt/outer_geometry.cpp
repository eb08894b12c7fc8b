#include "app/qt/outer_geometry.h"

#include <QEvent>
#include <QWidget>

#include "app/qt/frame_extents.h"

namespace app {

OuterGeometry::OuterGeometry(QWidget& window, QRect outer)
    : QObject(&window), window_(window), outer_size_(outer.size()) {
    if (const auto frame = RequestFrameExtents(window_)) {
        fitted_ = true;
        // A top-level widget's geometry is that of its client area, inside the frame.
        window_.setGeometry(outer.marginsRemoved(*frame));
    } else {
        // Its position is that of its frame, its size that of its client area: the best guess
        // until the frame is known.
        window_.move(outer.topLeft());
        window_.resize(outer_size_);
    }
    window_.installEventFilter(this);
}

bool OuterGeometry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                Fit();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OuterGeometry::Fit() {
    if (fitted_ || window_.windowState() != Qt::WindowNoState) {
        return;
    }
    const QSize frame = window_.frameGeometry().size();
    const QSize client = window_.size();
    if (frame == client) {
        return;  // not framed yet, or never
    }
    fitted_ = true;
    if (client != outer_size_) {
        return;  // sized by the window system, which would refuse another size
    }
    // The window system keeps the frame's top left corner where it is.
    window_.resize(outer_size_ - (frame - client));
}

}  // namespace app

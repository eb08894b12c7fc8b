#include "app/qt/outer_geometry.h"

#include <QEvent>
#include <QMargins>
#include <QWidget>

#include "app/qt/frame_extents.h"

namespace app {

OuterGeometry::OuterGeometry(QWidget& window, QRect outer)
    : QObject(&window), window_(window), outer_(outer) {
    if (const auto frame = RequestFrameExtents(window_)) {
        fitted_ = true;
        // A top-level widget's geometry is that of its client area, inside the frame.
        window_.setGeometry(outer.marginsRemoved(*frame));
    } else {
        // The designed place and size, the best guess until the frame is known; Fit then
        // places and sizes the client area inside it.
        window_.move(outer.topLeft());
        window_.resize(outer.size());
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
            // The first paint follows the map, when the frame is known, also where framing the
            // window moved and resized nothing.
            case QEvent::Paint:
                Fit();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OuterGeometry::Fit() {
    if (fitted_) {
        return;
    }
    if (window_.windowState() != Qt::WindowNoState) {
        restored_ = true;  // fitted once back, from whatever size it had meanwhile
        return;
    }
    const QRect frame = window_.frameGeometry();
    const QRect client = window_.geometry();
    if (frame == client) {
        return;  // not framed yet, or never
    }
    fitted_ = true;
    if (!restored_ && client.size() != outer_.size()) {
        return;  // sized by the window system, which would refuse another size
    }
    window_.setGeometry(outer_.marginsRemoved(
        QMargins(client.left() - frame.left(), client.top() - frame.top(),
                 frame.right() - client.right(), frame.bottom() - client.bottom())));
}

}  // namespace app

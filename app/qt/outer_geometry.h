#pragma once

#include <QObject>
#include <QRect>

class QEvent;
class QWidget;

namespace app {

// Gives a top-level widget an outer geometry, frame and title bar included. Where the window
// manager tells the frame before the window is mapped (frame_extents.h), the client area is
// sized for it at once. Elsewhere the frame is known only once the window is framed, after it is
// shown; the client area is then fitted, once, so that the frame has the given size. A window
// that never gets a frame keeps the whole size as its client area, and one whose size the
// window system chose itself (a tiling manager's tile) keeps that. A window shown maximised or
// minimised is left so, and fitted when it first comes back to its normal state.
class OuterGeometry final : public QObject {
    Q_OBJECT

public:
    // Places window at outer's position and watches it; the window owns the watcher.
    OuterGeometry(QWidget& window, QRect outer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fit();

    QWidget& window_;
    QRect outer_;
    bool fitted_ = false;
    bool restored_ = false;
};

}  // namespace app

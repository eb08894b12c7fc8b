#pragma once

#include <QMargins>

#include <optional>

class QWidget;

namespace app {

// The frame an X11 window manager will put around the top-level window, asked of it before the
// window is mapped (_NET_REQUEST_FRAME_EXTENTS), so that the window is mapped at its final size
// and never resized once shown: a tiling manager refuses that resize, and the toolkit would then
// paint only the part of the tile it asked for. Creates the native window. Nothing where the
// platform is not X11, no manager runs, or the manager gives no answer within a short wait.
std::optional<QMargins> RequestFrameExtents(QWidget& window);

}  // namespace app

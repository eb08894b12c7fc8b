#include "app/qt/identity.h"

#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace app {
namespace {

// The window's icon, kept as its bare pixels, square: decoding any image file, even a PNG
// named as such, has Qt read every image plugin's metadata first, while the window starts.
QIcon WindowIcon() {
    const QByteArray pixels =
        QResource(QStringLiteral(":/icons/threadtest.argb32")).uncompressedData();
    const auto side =
        static_cast<int>(std::lround(std::sqrt(static_cast<double>(pixels.size()) / 4)));
    if (side <= 0 || qsizetype{4} * side * side != pixels.size()) {
        return {};
    }
    const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), side, side,
                       QImage::Format_ARGB32);
    // A copy: the image only borrows the bytes.
    return QIcon(QPixmap::fromImage(image.copy()));
}

}  // namespace

QString ApplicationNameFromPath(QStringView path) {
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    QStringView name = path.mid(separator + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        name = name.left(dot);
    }
    if (name.isEmpty()) {
        return {};
    }
    // The first character stays as it is; it can take two UTF-16 units.
    const qsizetype first =
        name.size() > 1 && name[0].isHighSurrogate() && name[1].isLowSurrogate() ? 2 : 1;
    return name.left(first).toString() + name.mid(first).toString().toLower();
}

void ApplyIdentity() {
    // Set after the application object, which would otherwise name itself after argv[0].
    const QString name = ApplicationNameFromPath(QCoreApplication::applicationFilePath());
    if (!name.isEmpty()) {
        QCoreApplication::setApplicationName(name);
    }
    QCoreApplication::setApplicationVersion(QStringLiteral(THREADTEST_VERSION));
    // Lets docks and Wayland compositors match the window to its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(THREADTEST_APP_ID));
    QApplication::setWindowIcon(WindowIcon());
}

void NameWindowIcon(QWidget& window) {
    window.setWindowIconText(QCoreApplication::applicationName());
}

}  // namespace app

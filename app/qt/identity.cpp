#include "app/qt/identity.h"

#include <QApplication>
#include <QChar>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>

namespace app {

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
    // The first character can take two UTF-16 units, and title case keeps it one character.
    const bool pair = name.size() > 1 && name[0].isHighSurrogate() && name[1].isLowSurrogate();
    const char32_t first =
        pair ? QChar::surrogateToUcs4(name[0], name[1]) : char32_t{name[0].unicode()};
    const char32_t title = QChar::toTitleCase(first);
    return QString::fromUcs4(&title, 1) + name.mid(pair ? 2 : 1).toString().toLower();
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
    // Read as what it is, a PNG, which Qt decodes itself: left to guess, it would load every
    // image plugin to ask each one, and the window's start-up would wait for them.
    QImageReader icon_reader(QStringLiteral(":/icons/threadtest.png"), "png");
    icon_reader.setAutoDetectImageFormat(false);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon_reader.read())));
}

}  // namespace app

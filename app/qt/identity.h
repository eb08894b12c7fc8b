#pragma once

#include <QString>
#include <QStringView>

class QWidget;

namespace app {

// The application's name as derived from the executable's path: the directory dropped ('/' and
// '\' both separate), everything from the first dot on dropped, the first character as it is
// and every one after it in lower case. "/usr/bin/THREAD.TEST.exe" gives "Thread".
QString ApplicationNameFromPath(QStringView path);

// Gives the application its name (from the running executable), its version and its icon.
// Needs the application object. A name that comes out empty leaves Qt's own in place.
void ApplyIdentity();

// Gives window the application's name as its icon text, which window lists and taskbars show
// (_NET_WM_ICON_NAME on X11) where they would otherwise fall back on the title.
void NameWindowIcon(QWidget& window);

}  // namespace app

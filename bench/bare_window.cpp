// The least a Qt program does to show a window: one empty top-level widget, of the program's
// title and size, for the program's start-up to be set against.

#include <QApplication>
#include <QString>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Test"));
    window.resize(135, 103);
    window.show();
    return QApplication::exec();
}

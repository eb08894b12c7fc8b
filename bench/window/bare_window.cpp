// The least a Qt program does to show the program's window: the program's title and size, a
// push button and a label with text, where the program's form puts them, in the default font.
// The program's start-up is set against it.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Test"));
    window.resize(135, 103);
    (new QPushButton(QStringLiteral("start"), &window))->setGeometry(28, 16, 57, 17);
    (new QLabel(QStringLiteral("Label1"), &window))->setGeometry(4, 48, 109, 21);
    window.show();
    return QApplication::exec();
}

// The least a Qt program does to show a window, of the program's title and size, for the
// program's start-up to be set against. Built twice: empty, and holding what the program's
// window holds, a push button and a label with text, both in the default font.

#include <QApplication>
#include <QString>
#include <QWidget>

#ifdef THREADTEST_BENCH_WIDGETS
#include <QLabel>
#include <QPushButton>
#endif

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Test"));
    window.resize(135, 103);
#ifdef THREADTEST_BENCH_WIDGETS
    // Where the program's form puts them.
    auto* button = new QPushButton(QStringLiteral("start"), &window);
    button->setGeometry(28, 16, 57, 17);
    auto* label = new QLabel(QStringLiteral("Label1"), &window);
    label->setGeometry(4, 48, 109, 21);
#endif
    window.show();
    return QApplication::exec();
}

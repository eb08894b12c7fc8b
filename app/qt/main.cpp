#include <QApplication>

#include "app/qt/display_startup.h"
#include "app/qt/form1.h"
#include "app/qt/identity.h"

int main(int argc, char* argv[]) {
    app::DisplayStartup display_startup(argv[0]);
    QApplication application(argc, argv);
    display_startup.Done();
    app::ApplyIdentity();

    app::TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}

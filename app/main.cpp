/*
 * Starts Qt, shows the form and returns the event loop's exit status.
 */
#include <QApplication>

#include "app/display_startup.h"
#include "app/form1.h"
#include "app/identity.h"

int main(int argc, char* argv[]) {
    app::DisplayStartup display_startup(argv[0]);
    QApplication application(argc, argv);
    display_startup.Done();
    app::ApplyIdentity();

    // Declared after application, which must outlive every widget.
    app::TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}

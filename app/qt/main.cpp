#include <QApplication>

#include <array>

#include "app/qt/display_startup.h"
#include "app/qt/form1.h"
#include "app/qt/identity.h"

int main(int argc, char* argv[]) {
    // The program takes no command line: Qt sees only its name, and none of its own options.
    int no_arguments = argc > 0 ? 1 : 0;
    std::array<char*, 2> name_alone{argc > 0 ? argv[0] : nullptr, nullptr};
    app::BeginDisplayStartup(name_alone[0]);
    QApplication application(no_arguments, name_alone.data());
    app::EndDisplayStartup();
    app::ApplyIdentity();

    app::TForm1 Form1;
    app::NameWindowIcon(Form1);
    Form1.show();
    return QApplication::exec();
}

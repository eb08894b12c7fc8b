#include <windows.h>

#include <commctrl.h>

#include "app/windows/application_window.h"
#include "app/windows/form1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_state) {
    // The button takes the system's look from the common controls the manifest names.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // An installer's Restart Manager that closes the program to replace it starts it again
    // afterwards; a crash, a hang or a reboot does not.
    RegisterApplicationRestart(L"", RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT);

    app::ApplicationWindow application(instance);
    app::TForm1 Form1(instance, application.Handle());
    if (Form1.Handle() == nullptr) {
        return 1;  // no window to run
    }
    application.SetMainWindow(Form1.Handle());
    // The launcher's show state: normal, maximised, or minimised without activation.
    application.ShowWithMainWindow(show_state);

    // The dialog manager gives the keyboard its usual meaning: Tab moves the focus, Space and
    // Enter press the button.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(Form1.Handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

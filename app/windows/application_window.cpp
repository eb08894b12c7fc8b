#include "app/windows/application_window.h"

#include <string>

#include "app/windows/identity.h"

namespace app {
namespace {

constexpr wchar_t kWindowClass[] = L"ThreadtestApplication";

}  // namespace

ApplicationWindow::ApplicationWindow(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &ApplicationWindow::Procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, L"MAINICON");
    window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                         GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    RegisterClassExW(&window_class);

    // A popup with a caption and a system menu, so that the taskbar gives it a button with the
    // usual menu, and no size, so that nothing of it is seen.
    const std::wstring title = ApplicationName();
    CreateWindowExW(0, kWindowClass, title.c_str(),
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, 0, 0, 0,
                    0, nullptr, nullptr, instance, this);
}

ApplicationWindow::~ApplicationWindow() { DestroyHandle(); }

void ApplicationWindow::ShowWithMainWindow(int show_state) {
    // A process's first ShowWindow may be given the launcher's show state whatever it asks, so
    // the first call here is the one that shows that state.
    switch (show_state) {
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            // The main window comes when the program is restored.
            main_window_hidden_ = true;
            ShowWindow(Handle(), SW_SHOWMINNOACTIVE);
            break;
        default:
            ShowWindow(main_window_, show_state);
            ShowWindow(Handle(), SW_SHOWNA);
            break;
    }
}

LRESULT ApplicationWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    const bool main_window_usable =
        main_window_ != nullptr && IsWindowVisible(main_window_) && IsWindowEnabled(main_window_);
    switch (message) {
        case WM_SETFOCUS:
            // Activating the program, from its taskbar button or the task switcher, activates
            // the main window.
            if (main_window_usable) {
                SetFocus(main_window_);
                return 0;
            }
            break;
        case WM_SIZE:
            // The system hides only owned popups with their minimised owner; the main window
            // is an ordinary one, so it goes and comes back with the program here.
            if (wparam == SIZE_MINIMIZED && main_window_usable) {
                ShowWindow(main_window_, SW_HIDE);
                main_window_hidden_ = true;
            } else if (wparam != SIZE_MINIMIZED && main_window_hidden_) {
                main_window_hidden_ = false;
                // A main window minimised on its own comes back at its place and size.
                ShowWindow(main_window_, IsIconic(main_window_) != 0 ? SW_RESTORE : SW_SHOW);
            }
            break;
        case WM_CLOSE:
            // Closing the program closes the main window, which ends it.
            if (main_window_ != nullptr && IsWindow(main_window_)) {
                PostMessageW(main_window_, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(Handle(), message, wparam, lparam);
}

}  // namespace app

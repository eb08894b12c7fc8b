#include "app/windows/identity.h"

#include <string>

namespace app {
namespace {

constexpr wchar_t kWindowClass[] = L"ThreadtestApplication";

std::wstring LowerCase(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int needed = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), length,
                                     nullptr, 0, nullptr, nullptr, 0);
    if (needed <= 0) {
        return std::wstring(text);
    }
    std::wstring lowered(static_cast<std::size_t>(needed), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), length, lowered.data(),
                  needed, nullptr, nullptr, 0);
    return lowered;
}

std::wstring ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::wstring ApplicationNameFromPath(std::wstring_view path) {
    const std::size_t separator = path.find_last_of(L"/\\");
    std::wstring_view name =
        separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    name = name.substr(0, name.find(L'.'));
    if (name.empty()) {
        return {};
    }
    // The first character stays as it is; it can take two UTF-16 units.
    const std::size_t first =
        name.size() > 1 && IS_HIGH_SURROGATE(name[0]) && IS_LOW_SURROGATE(name[1]) ? 2 : 1;
    return std::wstring(name.substr(0, first)) + LowerCase(name.substr(first));
}

std::wstring ApplicationName() { return ApplicationNameFromPath(ExecutablePath()); }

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

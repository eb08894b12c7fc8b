#include "app/windows/application_window.h"

#include <string>

#include "app/windows/error_report.h"
#include "app/windows/iconic_preview.h"
#include "app/windows/identity.h"

namespace app {
namespace {

constexpr wchar_t kWindowClass[] = L"ThreadtestApplication";
// Sent by MainWindowChanged.
constexpr UINT kMainWindowChanged = WM_APP + 2;
// Sent by MainWindowLabelChanged.
constexpr UINT kLabelChanged = WM_APP + 3;
constexpr UINT_PTR kLabelTimer = 1;

}  // namespace

ApplicationWindow::ApplicationWindow(HINSTANCE instance) {
    WNDCLASSEXW window_class = WindowClass(instance, kWindowClass);
    window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                         GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    RegisterClassExW(&window_class);

    // A popup with a caption and a system menu, so that the taskbar gives it a button with the
    // usual menu; of no size (see the class).
    const std::wstring title = ApplicationName();
    CreateWindowExW(0, kWindowClass, title.c_str(),
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, 0, 0, 0,
                    0, nullptr, nullptr, instance, this);
    if (Handle() != nullptr) {
        RequestIconicPreviews(Handle());
    }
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
            FollowToMonitorOf(Handle(), main_window_);
            break;
    }
}

LRESULT ApplicationWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (main_window_ == nullptr) {
        return DefWindowProcW(Handle(), message, wparam, lparam);
    }
    switch (message) {
        case WM_SETFOCUS:
            if (OnSetFocus()) {
                return 0;
            }
            break;
        case WM_SIZE:
            OnSize(wparam);
            break;
        case WM_CLOSE:
            // Closing the program closes the main window, which ends it.
            if (CloseMainWindow(false)) {
                return 0;
            }
            break;
        case WM_QUERYENDSESSION:
            return TRUE;  // nothing to save: the program may end whenever the session does
        case WM_ENDSESSION:
            OnEndSession(wparam != FALSE);
            return 0;
        case WM_DWMSENDICONICTHUMBNAIL:
            OnThumbnailAsked(lparam);
            return 0;
        case WM_DWMSENDICONICLIVEPREVIEWBITMAP:
            OnLivePreviewAsked();
            return 0;
        case kMainWindowChanged:
            OnMainWindowChanged();
            return 0;
        case kLabelChanged:
            OnLabelChanged();
            return 0;
        case WM_TIMER:
            if (wparam == kLabelTimer) {
                OnLabelTimer();
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(Handle(), message, wparam, lparam);
}

bool ApplicationWindow::OnSetFocus() {
    // Activating the program, from its taskbar button or the task switcher, activates the main
    // window, or the box that a modal loop holds over it.
    const HWND target = GetLastActivePopup(main_window_);
    if (target == nullptr || IsWindowVisible(target) == 0 || IsWindowEnabled(target) == 0) {
        return false;
    }
    SetFocus(target);
    return true;
}

void ApplicationWindow::OnSize(WPARAM kind) {
    // The system hides only owned popups with their minimised owner; the main window is an
    // ordinary one, so it goes and comes back with the program here, and the boxes it owns
    // with it (the system hides none of a window it did not minimise).
    if (kind == SIZE_MINIMIZED) {
        ShowOwnedPopups(main_window_, FALSE);
        if (IsWindowVisible(main_window_) != 0) {
            ShowWindow(main_window_, SW_HIDE);
            main_window_hidden_ = true;
        }
        return;
    }
    if (main_window_hidden_) {
        main_window_hidden_ = false;
        // A main window minimised on its own comes back at its place and size.
        ShowWindow(main_window_, IsIconic(main_window_) != 0 ? SW_RESTORE : SW_SHOW);
    }
    // Only the boxes hidden above come back, and an error box held back meanwhile.
    ShowOwnedPopups(main_window_, TRUE);
    ShowErrorBoxHeldBack();
}

void ApplicationWindow::OnEndSession(bool ending) {
    // The session ends, or an installer's restart manager closes the program: the main window
    // closes, as closing it does, before the call returns, since the system may end the process
    // once it has.
    if (ending) {
        CloseMainWindow(true);
    }
}

void ApplicationWindow::OnThumbnailAsked(LPARAM largest) {
    previews_asked_ = true;
    SendIconicThumbnail(main_window_, largest, Handle());
}

void ApplicationWindow::OnLivePreviewAsked() {
    previews_asked_ = true;
    SendIconicLivePreview(main_window_, PlaceOnMonitorOf(main_window_), Handle());
}

void ApplicationWindow::OnMainWindowChanged() {
    if (previews_asked_) {
        InvalidateIconicPreviews(Handle());
        // The system's next request draws the label as it is now.
        label_change_waiting_ = false;
    }
}

void ApplicationWindow::OnLabelChanged() {
    if (!previews_asked_) {
        return;
    }
    if (label_timer_running_) {
        label_change_waiting_ = true;
        return;
    }
    InvalidateIconicPreviews(Handle());
    label_timer_running_ =
        SetTimer(Handle(), kLabelTimer, kLabelInvalidationPeriodMs, nullptr) != 0;
}

void ApplicationWindow::OnLabelTimer() {
    if (label_change_waiting_) {
        label_change_waiting_ = false;
        InvalidateIconicPreviews(Handle());
        return;
    }
    // A period without a change: the next one invalidates at once.
    KillTimer(Handle(), kLabelTimer);
    label_timer_running_ = false;
}

bool ApplicationWindow::CloseMainWindow(bool at_once) {
    if (IsWindow(main_window_) == 0) {
        return false;
    }
    if (at_once) {
        SendMessageW(main_window_, WM_CLOSE, 0, 0);
    } else {
        PostMessageW(main_window_, WM_CLOSE, 0, 0);
    }
    return true;
}

void MainWindowChanged(HWND application) {
    if (application != nullptr) {
        SendMessageW(application, kMainWindowChanged, 0, 0);
    }
}

void MainWindowLabelChanged(HWND application) {
    if (application != nullptr) {
        SendMessageW(application, kLabelChanged, 0, 0);
    }
}

POINT PlaceOnMonitorOf(HWND main_window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(main_window, MONITOR_DEFAULTTONEAREST), &monitor) == 0) {
        return {0, 0};
    }
    return {monitor.rcMonitor.left, monitor.rcMonitor.top};
}

void FollowToMonitorOf(HWND application, HWND main_window) {
    // Where it is hidden or minimised, the main window is on no monitor that counts.
    if (IsWindowVisible(main_window) == 0 || IsIconic(main_window) != 0 ||
        IsIconic(application) != 0) {
        return;
    }
    const POINT place = PlaceOnMonitorOf(main_window);
    RECT now{};
    if (GetWindowRect(application, &now) != 0 && (now.left != place.x || now.top != place.y)) {
        SetWindowPos(application, nullptr, place.x, place.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace app

#include "app/windows/error_report.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "app/windows/carried_pointer.h"

namespace app {
namespace {

std::atomic<bool> box_open{false};  // one box for the whole program

// The open box, its own procedure and whether a show of it was held back; the box's thread.
HWND box = nullptr;
WNDPROC box_procedure = nullptr;
bool box_held_back = false;

bool ProgramMinimised(HWND window) {
    HWND root_owner = window;
    while (const HWND owner = GetWindow(root_owner, GW_OWNER)) {
        root_owner = owner;
    }
    return IsIconic(root_owner) != 0;
}

// The dialog's loop shows the box when it first runs out of messages, which would undo the
// hiding of a program minimised before then: no show goes through while it is.
LRESULT CALLBACK HoldBackWhileMinimised(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_WINDOWPOSCHANGING) {
        auto* position = CarriedPointer<WINDOWPOS*>(lparam);
        if ((position->flags & SWP_SHOWWINDOW) != 0 && ProgramMinimised(window)) {
            position->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
            position->flags |= SWP_NOACTIVATE;
            box_held_back = true;
        }
    }
    return CallWindowProcW(box_procedure, window, message, wparam, lparam);
}

// Takes the first top-level window made on the thread, the box, before its first message.
LRESULT CALLBACK WatchBoxCreation(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND && box == nullptr &&
        (CarriedPointer<const CBT_CREATEWNDW*>(lparam)->lpcs->style & WS_CHILD) == 0) {
        box = CarriedPointer<HWND>(wparam);
        box_procedure = CarriedPointer<WNDPROC>(SetWindowLongPtrW(
            box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HoldBackWhileMinimised)));
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

bool ReportError(HWND window, std::string_view text) noexcept {
    if (box_open.exchange(true)) {
        return false;
    }
    // UTF-8 gives at most one UTF-16 unit a byte, so a text cut to the buffer fits it.
    wchar_t message[1024];
    const int length = static_cast<int>(std::min(text.size(), std::size(message) - 1));
    const int converted =
        length > 0 ? MultiByteToWideChar(CP_UTF8, 0, text.data(), length, message, length) : 0;
    message[std::max(converted, 0)] = L'\0';
    // The last of the chain of owners carries the taskbar's title.
    HWND root_owner = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
    while (const HWND owner = root_owner != nullptr ? GetWindow(root_owner, GW_OWNER) : nullptr) {
        root_owner = owner;
    }
    wchar_t title[256] = {};
    if (root_owner != nullptr) {
        GetWindowTextW(root_owner, title, static_cast<int>(std::size(title)));
    }
    const HHOOK watch = SetWindowsHookExW(WH_CBT, &WatchBoxCreation, nullptr, GetCurrentThreadId());
    MessageBoxW(window, message, title, MB_OK | MB_ICONERROR);
    if (watch != nullptr) {
        UnhookWindowsHookEx(watch);
    }
    box = nullptr;
    box_held_back = false;
    box_open = false;
    return true;
}

void ShowErrorBoxHeldBack() noexcept {
    if (box != nullptr && box_held_back) {
        box_held_back = false;
        ShowWindow(box, SW_SHOW);
    }
}

}  // namespace app

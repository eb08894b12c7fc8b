/*
 * Connects a window to the C++ object that handles its messages. The object comes in as the
 * creation parameter of WM_NCCREATE and is kept in the window's user data, where Procedure finds
 * it for each later message. WM_NCDESTROY cuts the link again.
 */
#include "app/windows/window_object.h"

#include <exception>

#include "app/windows/carried_pointer.h"
#include "app/windows/error_report.h"

namespace app {

LRESULT CALLBACK WindowObject::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<WindowObject*>(CarriedPointer<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = CarriedPointer<WindowObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no object is
    // linked yet.
    if (self == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // An error must not unwind through the system's frames of the window procedure: it is
    // reported, and the loop goes on.
    LRESULT result = 0;
    try {
        result = self->OnMessage(message, wparam, lparam);
    } catch (const std::exception& error) {
        self->Report(window, error.what());
    } catch (...) {
        self->Report(window, "An error of an unknown kind");
    }
    // Cut only after OnMessage has had this last message, so that it could still use the handle.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->handle_ = nullptr;
    }
    return result;
}

WNDCLASSEXW WindowObject::WindowClass(HINSTANCE instance, const wchar_t* name) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, L"MAINICON");
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = name;
    return window_class;
}

// The two hooks need not pair up: the closing one runs only when ReportError returns true.
void WindowObject::Report(HWND window, const char* error) noexcept {
    OnErrorBoxOpening();
    if (ReportError(window, error)) {
        OnErrorBoxClosed();
    }
}

// DestroyWindow sends WM_NCDESTROY through Procedure before it returns, which clears handle_, so a
// second call does nothing.
void WindowObject::DestroyHandle() {
    if (handle_ != nullptr) {
        DestroyWindow(handle_);
    }
}

}  // namespace app

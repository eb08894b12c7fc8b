#pragma once

#include <windows.h>

namespace app {

// An object that owns one window and handles its messages, from its creation to its end. A
// derived class registers its window class (from WindowClass), creates the window with the
// object as the creation parameter, and destroys it in its own destructor, while it can still
// answer.
class WindowObject {
public:
    WindowObject(const WindowObject&) = delete;
    WindowObject& operator=(const WindowObject&) = delete;

    // Null before the window is created and after it is gone.
    [[nodiscard]] HWND Handle() const { return handle_; }

protected:
    WindowObject() = default;
    ~WindowObject() = default;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // A window class of the program named name: Procedure, the program's icon and the arrow
    // cursor, for the derived class to complete and register.
    static WNDCLASSEXW WindowClass(HINSTANCE instance, const wchar_t* name);
    virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
    // Around the box that reports an error of OnMessage (see ReportError): before each error is
    // reported, to stop what would raise it again while the box is open, and once the box that
    // was shown has closed, to start it again.
    virtual void OnErrorBoxOpening() noexcept {}
    virtual void OnErrorBoxClosed() noexcept {}

    void DestroyHandle();

private:
    void Report(HWND window, const char* error) noexcept;

    HWND handle_ = nullptr;
};

}  // namespace app

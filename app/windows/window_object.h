#pragma once

#include <windows.h>

namespace app {

// An object that owns one window and handles its messages, from its creation to its end. A
// derived class registers its window class with Procedure, creates the window with the object
// as the creation parameter, and destroys it in its own destructor, while it can still answer.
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
    virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;

    void DestroyHandle();

private:
    HWND handle_ = nullptr;
};

}  // namespace app

#pragma once

#include <windows.h>

#include <memory>

#include "app/windows/window_object.h"

namespace app {

class LabelDisplay;

// The program's one window: the "start" button and the label that shows the consumer's counts.
class TForm1 final : public WindowObject {
public:
    // owner: the application's window, which carries the program's taskbar button.
    TForm1(HINSTANCE instance, HWND owner);
    ~TForm1();

private:
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    // The handlers of OnMessage's messages, one each; a bool one is false where the system's
    // default handling follows.
    bool OnCommand(WPARAM wparam);
    static LRESULT OnCtlColorStatic(HDC dc);
    void OnActivate(WORD state);
    bool OnSetFocus();
    bool OnSysCommand(WPARAM command);
    void OnSize(WPARAM kind);
    void OnMove();
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    void OnDestroy();
    // The label's frame timer stops while a box reports an error (see WindowObject); the text
    // waiting then is taken once the box closes.
    void OnErrorBoxOpening() noexcept override;
    void OnErrorBoxClosed() noexcept override;

    void Button1Click();
    // Lays the controls out and gives them the form's font, at dpi.
    void ApplyDpi(UINT dpi);

    HWND owner_;  // the application's window; what the form shows changing is told to it
    HWND Button1 = nullptr;
    HWND Label1 = nullptr;
    HFONT font_ = nullptr;  // the form's font, which both controls use
    HWND focus_ = nullptr;  // the control that gets the focus when the form is activated
    std::unique_ptr<LabelDisplay> display_;
};

}  // namespace app

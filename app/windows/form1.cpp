#include "app/windows/form1.h"

#include <utility>

#include "app/windows/application_window.h"
#include "app/windows/carried_pointer.h"
#include "app/windows/dpi.h"
#include "app/windows/label_display.h"
#include "app/windows/utf16.h"
#include "form1_layout.h"
#include "pipeline/pipeline.h"

namespace app {
namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr int kButton1Id = 1;

// A rectangle of the layout (form1_layout.h) at dpi.
layout::Rect Scaled(layout::Rect placement, UINT dpi) {
    return {ScaledForDpi(placement.left, dpi), ScaledForDpi(placement.top, dpi),
            ScaledForDpi(placement.width, dpi), ScaledForDpi(placement.height, dpi)};
}

HFONT FormFont(UINT dpi) {
    // A negative height is the character's, without internal leading.
    return CreateFontW(-ScaledForDpi(layout::kFontPixels, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       Utf16(layout::kFontFamily).c_str());
}

}  // namespace

TForm1::TForm1(HINSTANCE instance, HWND owner) : owner_(owner) {
    WNDCLASSEXW window_class = WindowClass(instance, kWindowClass);
    window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassExW(&window_class);
    const UINT dpi = SystemDpi();
    const layout::Rect form = Scaled(layout::kForm1, dpi);
    // An ordinary resizable window; its rectangle is its outer one, frame and caption included.
    CreateWindowExW(0, kWindowClass, Utf16(layout::kForm1Caption).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, form.left, form.top, form.width,
                    form.height, owner, nullptr, instance, this);
    if (Handle() == nullptr) {
        return;
    }
    // Made in the tab order, the button first; placed by ApplyDpi.
    Button1 =
        CreateWindowExW(0, L"BUTTON", Utf16(layout::kButton1Caption).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, Handle(),
                        CarriedPointer<HMENU>(INT_PTR{kButton1Id}), instance, nullptr);
    Label1 = CreateWindowExW(0, L"STATIC", Utf16(layout::kLabel1Caption).c_str(),
                             WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, Handle(), nullptr,
                             instance, nullptr);
    focus_ = Button1;
    ApplyDpi(dpi);
    // A window placed on a screen of another density than the system's takes that one.
    if (const UINT window_dpi = WindowDpi(Handle()); window_dpi != dpi) {
        const layout::Rect rescaled = Scaled(layout::kForm1, window_dpi);
        SetWindowPos(Handle(), nullptr, rescaled.left, rescaled.top, rescaled.width,
                     rescaled.height, SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyDpi(window_dpi);
    }
    display_ = std::make_unique<LabelDisplay>(Label1, [this] { MainWindowLabelChanged(owner_); });
}

TForm1::~TForm1() {
    DestroyHandle();
    // The controls went with the window.
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

void TForm1::Button1Click() { pipeline::StartCommand(); }

void TForm1::ApplyDpi(UINT dpi) {
    const HFONT font = FormFont(dpi);
    for (const auto& [control, placement] :
         {std::pair{Button1, layout::kButton1}, {Label1, layout::kLabel1}}) {
        const layout::Rect scaled = Scaled(placement, dpi);
        SetWindowPos(control, nullptr, scaled.left, scaled.top, scaled.width, scaled.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // No control uses the old font any more.
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    font_ = font;
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (display_ && display_->OnMessage(message, wparam)) {
        return 0;
    }
    switch (message) {
        case WM_COMMAND:
            if (OnCommand(wparam)) {
                return 0;
            }
            break;
        case DM_GETDEFID:
            // The dialog manager's Enter presses the button.
            return MAKELRESULT(kButton1Id, DC_HASDEFID);
        case WM_CTLCOLORSTATIC:
            return OnCtlColorStatic(CarriedPointer<HDC>(wparam));
        case WM_ACTIVATE:
            OnActivate(LOWORD(wparam));
            break;
        case WM_SETFOCUS:
            if (OnSetFocus()) {
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            if (OnSysCommand(wparam)) {
                return 0;
            }
            break;
        case WM_SIZE:
            OnSize(wparam);
            break;
        case WM_MOVE:
            OnMove();
            break;
        case WM_THEMECHANGED:
        case WM_SYSCOLORCHANGE:
            MainWindowChanged(owner_);
            break;
        case WM_DPICHANGED:
            OnDpiChanged(HIWORD(wparam), *CarriedPointer<const RECT*>(lparam));
            return 0;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Handle(), message, wparam, lparam);
}

bool TForm1::OnCommand(WPARAM wparam) {
    if (LOWORD(wparam) == kButton1Id && HIWORD(wparam) == BN_CLICKED) {
        Button1Click();
        return true;
    }
    return false;
}

LRESULT TForm1::OnCtlColorStatic(HDC dc) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void TForm1::OnActivate(WORD state) {
    // The focused control is kept while the form is inactive and given back after.
    if (state == WA_INACTIVE) {
        if (const HWND focus = GetFocus(); focus != nullptr && IsChild(Handle(), focus)) {
            focus_ = focus;
        }
    }
}

bool TForm1::OnSetFocus() {
    if (focus_ == nullptr) {
        return false;
    }
    SetFocus(focus_);
    return true;
}

bool TForm1::OnSysCommand(WPARAM command) {
    // Minimising the form minimises the program to its taskbar button.
    if ((command & 0xFFF0) == SC_MINIMIZE && owner_ != nullptr) {
        ShowWindow(owner_, SW_MINIMIZE);
        return true;
    }
    return false;
}

void TForm1::OnSize(WPARAM kind) {
    // Minimised some other way (another program's ShowWindow, say), the form alone would shrink
    // to a stub with no button: the program minimises, which hides it, and restoring the
    // program restores it.
    if (kind == SIZE_MINIMIZED) {
        if (owner_ != nullptr && IsIconic(owner_) == 0) {
            ShowWindow(owner_, SW_MINIMIZE);
        }
        return;
    }
    MainWindowChanged(owner_);
}

void TForm1::OnMove() {
    if (owner_ != nullptr) {
        FollowToMonitorOf(owner_, Handle());
    }
    MainWindowChanged(owner_);
}

void TForm1::OnDpiChanged(UINT dpi, const RECT& suggested) {
    SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ApplyDpi(dpi);
    MainWindowChanged(owner_);
}

void TForm1::OnErrorBoxOpening() noexcept {
    if (display_) {
        display_->StopFrameTimer();
    }
}

void TForm1::OnErrorBoxClosed() noexcept {
    if (display_) {
        display_->WakeUp();
    }
}

void TForm1::OnDestroy() {
    // Before the label goes: no text reaches it afterwards.
    display_.reset();
    PostQuitMessage(0);
}

}  // namespace app

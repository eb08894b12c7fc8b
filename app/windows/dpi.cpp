#include "app/windows/dpi.h"

namespace app {
namespace {

// Found at run time: systems before Windows 10 have neither.
template <typename Function>
Function User32Function(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const FARPROC found = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
    // Through the generic function pointer type, which any function pointer converts to.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

UINT ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

}  // namespace

UINT SystemDpi() {
    static const auto get_dpi_for_system = User32Function<UINT(WINAPI*)()>("GetDpiForSystem");
    const UINT dpi = get_dpi_for_system != nullptr ? get_dpi_for_system() : 0;
    return dpi != 0 ? dpi : ScreenDpi();
}

UINT WindowDpi(HWND window) {
    static const auto get_dpi_for_window = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    const UINT dpi = get_dpi_for_window != nullptr ? get_dpi_for_window(window) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

}  // namespace app

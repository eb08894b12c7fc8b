#pragma once

#include <windows.h>

namespace app {

// The layout's own density: its positions, sizes and font are in pixels at 96 per inch.
inline constexpr UINT kDesignDpi = 96;

// The pixels per inch that a window is drawn at; before a window exists, the system's.
UINT SystemDpi();
UINT WindowDpi(HWND window);

// A designed length in pixels at dpi.
inline int ScaledForDpi(int designed, UINT dpi) {
    return MulDiv(designed, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

}  // namespace app

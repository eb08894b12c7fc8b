#include "app/windows/dib_section.h"

#include <algorithm>

namespace app {
namespace {

// A memory DC drawing into bitmap while it lives.
class MemoryDc {
public:
    MemoryDc(HDC like, const DibSection& bitmap)
        : dc_(CreateCompatibleDC(like)), before_(SelectObject(dc_, bitmap.Handle())) {}
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    ~MemoryDc() {
        SelectObject(dc_, before_);
        DeleteDC(dc_);
    }

    [[nodiscard]] HDC Get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ before_;
};

// window, frame included, and its visible children over it, drawn with its top left corner at
// the origin of dc. Each child is drawn on its own and copied to its place: not every system's
// WM_PRINT draws the children, and a control may clip its drawing to where it would be in a DC
// of its own.
void Draw(HWND window, HDC dc) {
    SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                 PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CLIENT);
    RECT outer{};
    GetWindowRect(window, &outer);
    // The bottom of the children's z-order first, so that the top one ends above the others.
    for (HWND child = GetWindow(GetWindow(window, GW_CHILD), GW_HWNDLAST); child != nullptr;
         child = GetWindow(child, GW_HWNDPREV)) {
        RECT place{};
        if (IsWindowVisible(child) == 0 || GetWindowRect(child, &place) == 0) {
            continue;
        }
        const SIZE size = SizeOf(place);
        const DibSection own(size);
        const MemoryDc own_dc(dc, own);
        Draw(child, own_dc.Get());
        BitBlt(dc, place.left - outer.left, place.top - outer.top, size.cx, size.cy, own_dc.Get(),
               0, 0, SRCCOPY);
    }
}

}  // namespace

DibSection::DibSection(SIZE size) : size_(size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    handle_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<DWORD*>(bits);
    if (handle_ != nullptr) {
        std::fill_n(pixels_, Index(0, size.cy), DWORD{0});
    }
}

DibSection::~DibSection() {
    if (handle_ != nullptr) {
        DeleteObject(handle_);
    }
}

void DibSection::DrawWindow(HWND window, const RECT& area) {
    RECT outer{};
    GetWindowRect(window, &outer);
    const SIZE size = SizeOf(outer);
    const SIZE target = SizeOf(area);
    const DibSection whole(size);
    {
        const MemoryDc from(nullptr, whole);
        const MemoryDc to(nullptr, *this);
        Draw(window, from.Get());
        SetStretchBltMode(to.Get(), HALFTONE);
        SetBrushOrgEx(to.Get(), 0, 0, nullptr);
        StretchBlt(to.Get(), area.left, area.top, target.cx, target.cy, from.Get(), 0, 0, size.cx,
                   size.cy, SRCCOPY);
    }
    MakeOpaque(area);
}

void DibSection::MakeOpaque(const RECT& area) {
    GdiFlush();
    for (LONG y = std::max(area.top, LONG{0}); y < std::min(area.bottom, size_.cy); ++y) {
        for (LONG x = std::max(area.left, LONG{0}); x < std::min(area.right, size_.cx); ++x) {
            pixels_[Index(x, y)] |= 0xFF000000;
        }
    }
}

}  // namespace app

#include "app/windows/iconic_preview.h"

#include <dwmapi.h>

#include <algorithm>
#include <cstddef>

namespace app {
namespace {

constexpr IconicBitmapTarget kSystemTarget{&DwmSetIconicThumbnail, &DwmSetIconicLivePreviewBitmap,
                                           &DwmInvalidateIconicBitmaps};
const IconicBitmapTarget* bitmap_target = &kSystemTarget;

// A 32-bit top-down DIB section, all its pixels transparent black, deleted with the object.
class Bitmap {
public:
    explicit Bitmap(SIZE size) : size_(size) {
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
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap() {
        if (handle_ != nullptr) {
            DeleteObject(handle_);
        }
    }

    [[nodiscard]] HBITMAP Handle() const { return handle_; }

    // GDI leaves the alpha of what it draws undefined: area's pixels become opaque.
    void MakeOpaque(const RECT& area) {
        GdiFlush();
        for (LONG y = std::max(area.top, LONG{0}); y < std::min(area.bottom, size_.cy); ++y) {
            for (LONG x = std::max(area.left, LONG{0}); x < std::min(area.right, size_.cx); ++x) {
                pixels_[Index(x, y)] |= 0xFF000000;
            }
        }
    }

private:
    [[nodiscard]] std::size_t Index(LONG x, LONG y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.cx) +
               static_cast<std::size_t>(x);
    }

    SIZE size_;
    HBITMAP handle_ = nullptr;
    DWORD* pixels_ = nullptr;
};

SIZE SizeOf(const RECT& rect) { return {rect.right - rect.left, rect.bottom - rect.top}; }

// A memory DC drawing into bitmap while it lives.
class MemoryDc {
public:
    MemoryDc(HDC like, const Bitmap& bitmap)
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
// the origin of dc. The window's own drawing, not the screen's, so that a window hidden with
// the minimised program draws too. Each child is drawn on its own and copied to its place: not
// every system's WM_PRINT draws the children, and a control may clip its drawing to where it
// would be in a DC of its own.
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
        const Bitmap own(size);
        const MemoryDc own_dc(dc, own);
        Draw(child, own_dc.Get());
        BitBlt(dc, place.left - outer.left, place.top - outer.top, size.cx, size.cy, own_dc.Get(),
               0, 0, SRCCOPY);
    }
}

// window drawn into bitmap over area, stretched to it when the sizes differ.
void DrawInto(HWND window, Bitmap& bitmap, const RECT& area) {
    RECT outer{};
    GetWindowRect(window, &outer);
    const SIZE size = SizeOf(outer);
    const SIZE target = SizeOf(area);
    const Bitmap whole(size);
    {
        const MemoryDc from(nullptr, whole);
        const MemoryDc to(nullptr, bitmap);
        Draw(window, from.Get());
        SetStretchBltMode(to.Get(), HALFTONE);
        SetBrushOrgEx(to.Get(), 0, 0, nullptr);
        StretchBlt(to.Get(), area.left, area.top, target.cx, target.cy, from.Get(), 0, 0, size.cx,
                   size.cy, SRCCOPY);
    }
    bitmap.MakeOpaque(area);
}

// size shrunk to fit within largest, in proportion, at least a pixel each way.
SIZE Fitted(SIZE size, SIZE largest) {
    if (size.cx <= largest.cx && size.cy <= largest.cy) {
        return size;
    }
    // The side that reaches its bound first sets the scale.
    if (static_cast<long long>(largest.cx) * size.cy <=
        static_cast<long long>(largest.cy) * size.cx) {
        return {largest.cx, std::max(1, MulDiv(size.cy, largest.cx, size.cx))};
    }
    return {std::max(1, MulDiv(size.cx, largest.cy, size.cy)), largest.cy};
}

}  // namespace

void RequestIconicPreviews(HWND host) {
    const BOOL yes = TRUE;
    DwmSetWindowAttribute(host, DWMWA_FORCE_ICONIC_REPRESENTATION, &yes, sizeof yes);
    DwmSetWindowAttribute(host, DWMWA_HAS_ICONIC_BITMAP, &yes, sizeof yes);
}

void SendIconicThumbnail(HWND shown, LPARAM largest, HWND host) {
    RECT outer{};
    if (GetWindowRect(shown, &outer) == 0 || outer.right <= outer.left ||
        outer.bottom <= outer.top || HIWORD(largest) == 0 || LOWORD(largest) == 0) {
        return;
    }
    const SIZE size = Fitted(SizeOf(outer), {HIWORD(largest), LOWORD(largest)});
    Bitmap bitmap(size);
    if (bitmap.Handle() != nullptr) {
        DrawInto(shown, bitmap, {0, 0, size.cx, size.cy});
        bitmap_target->thumbnail(host, bitmap.Handle(), 0);
    }
}

void SendIconicLivePreview(HWND shown, POINT origin, HWND host) {
    RECT outer{};
    // A minimised window is nowhere to be laid.
    if (IsIconic(shown) != 0 || GetWindowRect(shown, &outer) == 0 || outer.right <= origin.x ||
        outer.bottom <= origin.y) {
        return;
    }
    Bitmap bitmap({outer.right - origin.x, outer.bottom - origin.y});
    if (bitmap.Handle() != nullptr) {
        DrawInto(shown, bitmap,
                 {outer.left - origin.x, outer.top - origin.y, outer.right - origin.x,
                  outer.bottom - origin.y});
        bitmap_target->live_preview(host, bitmap.Handle(), nullptr, 0);
    }
}

void InvalidateIconicPreviews(HWND host) { bitmap_target->invalidate(host); }

void SetIconicBitmapTarget(const IconicBitmapTarget* target) {
    bitmap_target = target != nullptr ? target : &kSystemTarget;
}

}  // namespace app

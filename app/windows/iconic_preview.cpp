#include "app/windows/iconic_preview.h"

#include <dwmapi.h>

#include <algorithm>

#include "app/windows/dib_section.h"

namespace app {
namespace {

constexpr IconicBitmapTarget kSystemTarget{&DwmSetIconicThumbnail, &DwmSetIconicLivePreviewBitmap,
                                           &DwmInvalidateIconicBitmaps};
const IconicBitmapTarget* bitmap_target = &kSystemTarget;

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
    DibSection bitmap(size);
    if (bitmap.Handle() != nullptr) {
        bitmap.DrawWindow(shown, {0, 0, size.cx, size.cy});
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
    DibSection bitmap({outer.right - origin.x, outer.bottom - origin.y});
    if (bitmap.Handle() != nullptr) {
        bitmap.DrawWindow(shown, {outer.left - origin.x, outer.top - origin.y,
                                  outer.right - origin.x, outer.bottom - origin.y});
        bitmap_target->live_preview(host, bitmap.Handle(), nullptr, 0);
    }
}

void InvalidateIconicPreviews(HWND host) { bitmap_target->invalidate(host); }

void SetIconicBitmapTarget(const IconicBitmapTarget* target) {
    bitmap_target = target != nullptr ? target : &kSystemTarget;
}

}  // namespace app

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
    RECT client{};
    // A minimised window is nowhere to be laid, nor is one on no monitor.
    if (IsIconic(shown) != 0 || MonitorFromWindow(shown, MONITOR_DEFAULTTONULL) == nullptr ||
        GetWindowRect(shown, &outer) == 0 || GetClientRect(shown, &client) == 0 ||
        client.right <= 0 || client.bottom <= 0) {
        return;
    }
    MapWindowPoints(shown, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // DwmSetIconicLivePreviewBitmap takes a bitmap "not larger than the client area of the
    // window", here shown's, and pptClient as that client area's offset from the host's frame.
    DibSection bitmap(SizeOf(client));
    if (bitmap.Handle() != nullptr) {
        bitmap.DrawWindow(shown, {outer.left - client.left, outer.top - client.top,
                                  outer.right - client.left, outer.bottom - client.top});
        POINT offset{client.left - origin.x, client.top - origin.y};
        bitmap_target->live_preview(host, bitmap.Handle(), &offset, DWM_SIT_DISPLAYFRAME);
    }
}

void InvalidateIconicPreviews(HWND host) { bitmap_target->invalidate(host); }

void SetIconicBitmapTarget(const IconicBitmapTarget* target) {
    bitmap_target = target != nullptr ? target : &kSystemTarget;
}

}  // namespace app

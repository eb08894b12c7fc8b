#pragma once

#include <windows.h>

namespace app {

// The bitmaps that the taskbar's preview, Peek, Alt+Tab and Task View show for a window that
// draws nothing itself (the application window), taken from the window it stands for. The
// system draws a window's preview from the window itself unless it is told, as here, to ask the
// program for bitmaps.

// Asks the system to take host's previews from the program: it then sends host
// WM_DWMSENDICONICTHUMBNAIL and WM_DWMSENDICONICLIVEPREVIEWBITMAP when it needs them.
void RequestIconicPreviews(HWND host);

// The answer to WM_DWMSENDICONICTHUMBNAIL for host: shown drawn whole, within the largest size
// that the message's lparam carries, in proportion and never enlarged.
void SendIconicThumbnail(HWND shown, LPARAM largest, HWND host);

// The answer to WM_DWMSENDICONICLIVEPREVIEWBITMAP for host: shown's client area, laid where it
// is on the screen by its offset from origin, where the system lays host's frame (host's place
// while it is shown), and framed by the system. No answer while shown is minimised or on no
// monitor.
void SendIconicLivePreview(HWND shown, POINT origin, HWND host);

// Tells the system that the bitmaps it was given for host no longer show the window: it keeps
// them until then, and asks again when it next needs one. The window's thread only.
void InvalidateIconicPreviews(HWND host);

// Where the bitmaps go, and who is told they are stale: the system's functions, or a test's.
// Each bitmap is a 32-bit top-down DIB section with premultiplied alpha, valid only during the
// call.
struct IconicBitmapTarget {
    HRESULT(WINAPI* thumbnail)(HWND host, HBITMAP bitmap, DWORD flags);
    HRESULT(WINAPI* live_preview)(HWND host, HBITMAP bitmap, POINT* client, DWORD flags);
    HRESULT(WINAPI* invalidate)(HWND host);
};
// nullptr restores the system's.
void SetIconicBitmapTarget(const IconicBitmapTarget* target);

}  // namespace app

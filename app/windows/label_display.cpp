#include "app/windows/label_display.h"

#include <utility>

namespace app {
namespace {

// The wake-up carries nothing: a message dropped with its window leaves nothing behind.
constexpr UINT kTextWaiting = WM_APP + 1;
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFallbackFrameMs = 16;

std::wstring Utf16(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
    return wide;
}

// One frame of the screen that shows window.
UINT FrameMs(HWND window) {
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) != 0 &&
        EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode) != 0 &&
        mode.dmDisplayFrequency > 1) {  // 0 and 1 stand for the hardware's default
        return (1000 + mode.dmDisplayFrequency - 1) / mode.dmDisplayFrequency;
    }
    return kFallbackFrameMs;
}

}  // namespace

LabelDisplay::LabelDisplay(HWND label) : label_(label), window_(GetParent(label)) {
    pipeline::AttachCountDisplay(*this);
}

// Waits for a Show in flight; none starts afterwards.
LabelDisplay::~LabelDisplay() {
    pipeline::DetachCountDisplay(*this);
    KillTimer(window_, kFrameTimer);
}

void LabelDisplay::Show(std::string text) {
    if (hand_over_.Put(std::move(text))) {
        // Only one wake-up is ever waiting, so the queue cannot be full; a post fails only
        // when the window is already gone, and then nothing is lost.
        PostMessageW(window_, kTextWaiting, 0, 0);
    }
}

bool LabelDisplay::OnMessage(UINT message, WPARAM wparam) {
    if (message == kTextWaiting || (message == WM_TIMER && wparam == kFrameTimer)) {
        TakeText();
        return true;
    }
    return false;
}

void LabelDisplay::TakeText() {
    const auto text = hand_over_.Take();
    if (!text) {
        KillTimer(window_, kFrameTimer);
        return;
    }
    SetWindowTextW(label_, Utf16(*text).c_str());
    // Not every system's SetWindowText tells accessibility clients of the new name; where one
    // does, a second notice is harmless.
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, label_, OBJID_WINDOW, CHILDID_SELF);
    SetTimer(window_, kFrameTimer, FrameMs(window_), nullptr);
}

}  // namespace app

#include "app/windows/label_display.h"

#include <chrono>
#include <utility>

#include "app/windows/utf16.h"

namespace app {
namespace {

// The wake-up carries nothing: a message dropped with its window leaves nothing behind.
constexpr UINT kTextWaiting = WM_APP + 1;
constexpr UINT_PTR kFrameTimer = 1;

}  // namespace

std::chrono::milliseconds FrameOf(HWND window) {
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    const bool known =
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) != 0 &&
        EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode) != 0 &&
        mode.dmDisplayFrequency > 1;  // 0 and 1 stand for the hardware's default
    return pipeline::FrameForRefreshRate(known ? mode.dmDisplayFrequency : 0);
}

LabelDisplay::LabelDisplay(HWND label, std::function<void()> text_shown,
                           pipeline::PacedHandOver::NowFunction now, LabelDisplayCalls calls)
    : label_(label),
      window_(GetParent(label)),
      text_shown_(std::move(text_shown)),
      calls_(calls),
      hand_over_(FrameOf(window_), now) {
    pipeline::AttachCountDisplay(*this);
}

// Waits for a Show in flight; none starts afterwards.
LabelDisplay::~LabelDisplay() {
    pipeline::DetachCountDisplay(*this);
    StopFrameTimer();
}

void LabelDisplay::Show(std::string text) {
    // A post fails when the window is gone, or its queue is full; the next text then tries
    // again.
    if (hand_over_.Put(std::move(text)) && calls_.post(window_, kTextWaiting, 0, 0) == 0) {
        hand_over_.WakeUpLost();
    }
}

bool LabelDisplay::OnMessage(UINT message, WPARAM wparam) {
    if (message == kTextWaiting || (message == WM_TIMER && wparam == kFrameTimer)) {
        TakeText();
        return true;
    }
    if (message == WM_DISPLAYCHANGE || message == WM_DPICHANGED) {
        hand_over_.SetFrame(FrameOf(window_));
    }
    return false;
}

void LabelDisplay::StopFrameTimer() noexcept { calls_.kill_timer(window_, kFrameTimer); }

void LabelDisplay::WakeUp() noexcept {
    // A wake-up of a text handed over meanwhile may have gone with the box's own loop.
    if (calls_.post(window_, kTextWaiting, 0, 0) == 0) {
        hand_over_.WakeUpLost();
    }
}

void LabelDisplay::TakeText() {
    const pipeline::PacedHandOver::Taken taken = hand_over_.Take();
    if (taken.text) {
        SetWindowTextW(label_, Utf16(*taken.text).c_str());
        // Not every system's SetWindowText tells accessibility clients of the new name; where
        // one does, a second notice is harmless.
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, label_, OBJID_WINDOW, CHILDID_SELF);
        if (text_shown_) {
            text_shown_();
        }
    }
    // The system's tick may make the timer late or early, and it raises one under 10 ms to 10 ms;
    // pipeline::PacedHandOver says what that costs.
    if (taken.timer) {
        calls_.set_timer(window_, kFrameTimer, static_cast<UINT>(taken.timer->count()), nullptr);
    } else {
        StopFrameTimer();
    }
}

}  // namespace app

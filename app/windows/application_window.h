#pragma once

#include <windows.h>

#include "app/windows/window_object.h"

namespace app {

// The program's own window: never seen itself (it has no size), it carries the application's
// name and icon, so the taskbar button and the task switcher show them, and owns the main
// window, whose caption is its own. Minimising the program minimises this window, which hides
// the main window with it; restoring it brings the main window back. The system's previews of
// the program (the taskbar's, Peek, Alt+Tab, Task View) show the main window.
class ApplicationWindow final : public WindowObject {
public:
    explicit ApplicationWindow(HINSTANCE instance);
    ~ApplicationWindow();

    // The window that the program's activation and close go to.
    void SetMainWindow(HWND main_window) { main_window_ = main_window; }

    // Shows the program in a start-up show state: the main window in that state, or, for a
    // minimised one, the program minimised to its taskbar button without activation.
    void ShowWithMainWindow(int show_state);

private:
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnSetFocus();
    void OnSize(WPARAM kind);
    void OnEndSession(bool ending);
    void OnThumbnailAsked(LPARAM largest);
    void OnLivePreviewAsked();
    void OnMainWindowChanged();
    void OnLabelChanged();
    void OnLabelTimer();
    // Closes the main window now or, posted, once the caller's message is done; false when it
    // is gone.
    bool CloseMainWindow(bool at_once);

    HWND main_window_ = nullptr;
    bool main_window_hidden_ = false;  // by minimising the program
    // The system has asked for a preview: before that it keeps none that could be stale.
    bool previews_asked_ = false;
    // The label's changes invalidate the previews at most once a kLabelInvalidationPeriod: while
    // its timer runs, a change waits for its tick.
    bool label_timer_running_ = false;
    bool label_change_waiting_ = false;
};

// The previews follow the label's counts at most once in this period, since
// DwmInvalidateIconicBitmaps "should not be called frequently"; the last count still reaches
// them, at most a period late.
inline constexpr UINT kLabelInvalidationPeriodMs = 250;

// Tells application that what main_window shows has changed (its size, place, density or
// colours), so that the system asks again for the previews it keeps; nothing when application
// is null. The main window's thread only.
void MainWindowChanged(HWND application);
// The same for a new text of main_window's label, grouped (see kLabelInvalidationPeriodMs).
void MainWindowLabelChanged(HWND application);

// The top left corner of the monitor that shows most of main_window (or showed it, before it was
// minimised): where the application window stays, so that a taskbar that shows buttons on
// their windows' monitors shows the program's there, and where the system lays the live
// preview.
POINT PlaceOnMonitorOf(HWND main_window);

// Moves application to PlaceOnMonitorOf(main_window), while both are shown.
void FollowToMonitorOf(HWND application, HWND main_window);

}  // namespace app

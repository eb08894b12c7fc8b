#pragma once

#include <windows.h>

#include <string_view>

namespace app {

// Tells the user of an error that a window's handler raised: its text in a message box over
// window, titled as the taskbar titles the program (with the text of the last of window's
// owners). Returns true once the user has closed the box, so that the event loop goes on.
// Returns false at once while a box is open: the box's own loop runs the program's window
// procedures, and an error raised again in them (a timer's handler at every tick, say) would
// otherwise open box upon box. Such an error is dropped, not counted: the open box already
// tells the user, the error that follows in its loop is mostly the same one again, and a count
// would have to rewrite the text of a box already on the screen. Allocates nothing, so that it
// reports an exhausted memory too.
// While the program is minimised the box stays hidden, even where its own loop would show it
// for the first time then; restoring the program shows it (ShowErrorBoxHeldBack).
bool ReportError(HWND window, std::string_view text) noexcept;

// Shows the open box, where it was held back while the program was minimised. The box's
// thread, once the program is restored.
void ShowErrorBoxHeldBack() noexcept;

}  // namespace app

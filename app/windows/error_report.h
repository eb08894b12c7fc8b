#pragma once

#include <windows.h>

#include <string_view>

namespace app {

// What the event loop does with an error that a window's handler raised, as the platform the
// program comes from does: its text in a message box titled with the application's name, over
// window; returns once the user has closed the box, and the loop goes on.
void ReportError(HWND window, std::string_view text);

}  // namespace app

#pragma once

#include <windows.h>

#include <string_view>

namespace app {

// Tells the user of an error that a window's handler raised: its text in a message box titled
// with the application's name, over window. Returns once the user has closed the box, so that
// the event loop goes on.
void ReportError(HWND window, std::string_view text);

}  // namespace app

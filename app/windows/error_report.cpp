#include "app/windows/error_report.h"

#include <string>

#include "app/windows/identity.h"
#include "app/windows/utf16.h"

namespace app {

void ReportError(HWND window, std::string_view text) {
    const std::wstring message = Utf16(text);
    const std::wstring title = ApplicationName();
    MessageBoxW(window, message.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace app

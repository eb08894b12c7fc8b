#include "app/windows/error_report.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace app {
namespace {

std::atomic<bool> box_open{false};  // one box for the whole program

}  // namespace

bool ReportError(HWND window, std::string_view text) noexcept {
    if (box_open.exchange(true)) {
        return false;
    }
    // UTF-8 gives at most one UTF-16 unit a byte, so a text cut to the buffer fits it.
    wchar_t message[1024];
    const int length = static_cast<int>(std::min(text.size(), std::size(message) - 1));
    const int converted =
        length > 0 ? MultiByteToWideChar(CP_UTF8, 0, text.data(), length, message, length) : 0;
    message[std::max(converted, 0)] = L'\0';
    wchar_t title[256] = {};
    if (window != nullptr) {
        GetWindowTextW(GetAncestor(window, GA_ROOTOWNER), title,
                       static_cast<int>(std::size(title)));
    }
    MessageBoxW(window, message, title, MB_OK | MB_ICONERROR);
    box_open = false;
    return true;
}

}  // namespace app

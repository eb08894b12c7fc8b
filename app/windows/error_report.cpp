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
    // The last of the chain of owners carries the taskbar's title.
    HWND root_owner = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
    while (const HWND owner = root_owner != nullptr ? GetWindow(root_owner, GW_OWNER) : nullptr) {
        root_owner = owner;
    }
    wchar_t title[256] = {};
    if (root_owner != nullptr) {
        GetWindowTextW(root_owner, title, static_cast<int>(std::size(title)));
    }
    MessageBoxW(window, message, title, MB_OK | MB_ICONERROR);
    box_open = false;
    return true;
}

}  // namespace app

/*
 * Converts UTF-8 to UTF-16 in two passes, the first to measure and the second to fill a string of
 * that size.
 */
#include "app/windows/utf16.h"

#include <windows.h>

namespace app {

std::wstring Utf16(std::string_view text) {
    // MultiByteToWideChar treats a length of 0 as an error.
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
    return wide;
}

}  // namespace app

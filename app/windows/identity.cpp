/*
 * Derives a display name from the path of the running executable. The path is read into a buffer
 * that doubles until it fits, then cut to the part of the file name before its first dot, and what
 * follows the first character is lowered. Nothing is cached, so each call reads the path again.
 */
#include "app/windows/identity.h"

#include <windows.h>

#include <string>

namespace app {
namespace {

std::wstring LowerCase(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // Without a buffer the call only returns the size needed, in UTF-16 units; the second call
    // fills a string of that size.
    const int needed = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), length,
                                     nullptr, 0, nullptr, nullptr, 0);
    if (needed <= 0) {
        return std::wstring(text);
    }
    std::wstring lowered(static_cast<std::size_t>(needed), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), length, lowered.data(),
                  needed, nullptr, nullptr, 0);
    return lowered;
}

std::wstring ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A path that does not fit returns the full buffer size, so only a smaller length is
        // complete: 260 of 260 units means another try with 520.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::wstring ApplicationNameFromPath(std::wstring_view path) {
    const std::size_t separator = path.find_last_of(L"/\\");
    std::wstring_view name =
        separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    // Without a dot, find gives npos and the whole name stays; ".exe" leaves nothing.
    name = name.substr(0, name.find(L'.'));
    if (name.empty()) {
        return {};
    }
    // The first character stays as it is; it can take two UTF-16 units.
    const std::size_t first =
        name.size() > 1 && IS_HIGH_SURROGATE(name[0]) && IS_LOW_SURROGATE(name[1]) ? 2 : 1;
    return std::wstring(name.substr(0, first)) + LowerCase(name.substr(first));
}

std::wstring ApplicationName() { return ApplicationNameFromPath(ExecutablePath()); }

}  // namespace app

#pragma once

#include <string>
#include <string_view>

namespace app {

// UTF-8 text, as the pipeline and the standard library's errors give it, in the UTF-16 that
// the Windows API takes.
std::wstring Utf16(std::string_view text);

}  // namespace app

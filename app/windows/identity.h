#pragma once

#include <string>
#include <string_view>

namespace app {

// The application's name as derived from the executable's path: the directory dropped ('/' and
// '\' both separate), everything from the first dot on dropped, the first character as it is
// and every one after it in lower case. "C:\Tools\THREAD.TEST.exe" gives "Thread".
std::wstring ApplicationNameFromPath(std::wstring_view path);

// The application's name for the running executable: the taskbar's title for the program.
std::wstring ApplicationName();

}  // namespace app

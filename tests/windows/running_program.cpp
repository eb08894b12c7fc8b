/*
 * Starts a program, waits until its form is ready and inspects its windows from outside the
 * process. The constructor polls through PumpUntil: EnumWindows runs FindForm, which hands its
 * match back in a Search, and the form's direct children then supply the button and label. The
 * process handles belong to Process, whose destructor ends a program that is still running. The
 * free functions read a window's text, class, position and DPI, or pump the calling thread's
 * messages.
 */
#include "running_program.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace driver {
namespace {

using namespace std::chrono_literals;

// Generous: a first start under an emulator can take seconds.
constexpr auto kShowDeadline = 60s;
constexpr UINT kMessageTimeoutMs = 5000;

// Travels through the LPARAM of EnumWindows: process_id goes in, found comes out and stays null
// without a match.
struct Search {
    DWORD process_id;
    HWND found = nullptr;
};

// The form: a visible top-level window of the process whose window class is TForm1.
BOOL CALLBACK FindForm(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);  // NOLINT(performance-no-int-to-ptr)
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    if (process_id == search.process_id && ClassName(window) == L"TForm1") {
        search.found = window;
        // Stops the enumeration. EnumWindows then returns FALSE as it does on failure, so callers
        // must look at found instead.
        return FALSE;
    }
    return TRUE;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

// Returns the first match in Z order among direct children, or null. Case is ignored, so a class
// reported as BUTTON matches Button.
HWND ChildOfClass(HWND parent, const std::wstring& class_name) {
    for (HWND child : Children(parent)) {
        if (CompareStringOrdinal(ClassName(child).c_str(), -1, class_name.c_str(), -1, TRUE) ==
            CSTR_EQUAL) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

// If this throws after the process has started, the process_ member is already constructed, so its
// destructor still ends the program and closes the handles.
RunningProgram::RunningProgram(const std::wstring& path, std::optional<WORD> show_state,
                               const std::wstring& arguments) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (show_state) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = *show_state;
    }
    // The quotes keep a path with spaces as one argument. CreateProcessW may write to this buffer,
    // so it has to be a modifiable string.
    std::wstring command_line = L"\"" + path + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    if (CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process_.info) == 0) {
        throw std::runtime_error("the program does not start: error " +
                                 std::to_string(GetLastError()));
    }
    const bool shown = PumpUntil(
        [this] {
            Search search{process_.info.dwProcessId};
            EnumWindows(&FindForm, reinterpret_cast<LPARAM>(&search));
            form_ = search.found;
            // The program shows its own window last, whatever the show state.
            const HWND owner = form_ != nullptr ? GetWindow(form_, GW_OWNER) : nullptr;
            // Waiting for the Static child as well ensures that the form's controls have begun to
            // exist before they are looked up below.
            return owner != nullptr && IsWindowVisible(owner) &&
                   ChildOfClass(form_, L"Static") != nullptr;
        },
        kShowDeadline);
    if (!shown) {
        throw std::runtime_error(
            "the program shows no TForm1 window with its controls and application window");
    }
    button_ = ChildOfClass(form_, L"Button");
    label_ = ChildOfClass(form_, L"Static");
}

// A null handle means that no process was started. Termination is asynchronous, hence the second
// wait, and the handles are closed last because the waits need them.
RunningProgram::Process::~Process() {
    if (info.hProcess == nullptr) {
        return;
    }
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info.hProcess, 99);
        WaitForSingleObject(info.hProcess, 10000);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

// Gives nullopt when the deadline passes, leaving the program running. The exit code is read only
// after the wait succeeds, because a live process would report STILL_ACTIVE.
std::optional<DWORD> RunningProgram::WaitForExit(std::chrono::milliseconds deadline) const {
    if (WaitForSingleObject(process_.info.hProcess, static_cast<DWORD>(deadline.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.info.hProcess, &code);
    return code;
}

UINT DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Looked up at run time so that this code still loads where user32.dll lacks the function. If
    // it is missing or returns 0, the screen's DPI is used instead.
    const auto get_dpi_for_window =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (get_dpi_for_window != nullptr) {
        if (const UINT dpi = get_dpi_for_window(window); dpi != 0) {
            return dpi;
        }
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

// Each unit outside ASCII becomes one question mark, so the result keeps the length of the input.
std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) {
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

std::wstring WindowText(HWND window) {
    wchar_t text[256] = {};
    DWORD_PTR copied = 0;
    // Sent as a message because GetWindowTextW cannot read a control in another process; the
    // timeout keeps a hung program from blocking the caller.
    if (SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, kMessageTimeoutMs, &copied) == 0) {
        throw std::runtime_error("the window does not answer WM_GETTEXT");
    }
    // The count comes from the other window's reply, so it is capped at 255, the buffer size less
    // the terminator.
    return {text, std::min<std::size_t>(copied, std::size(text) - 1)};
}

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return {name, static_cast<std::size_t>(std::max(length, 0))};
}

Box ScreenBox(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

Box ClientBox(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // Treats the RECT as two points and maps both from screen to parent client coordinates. With
    // the parent's client origin at 100,80, a child at 110,100 becomes 10,20.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

std::string ToString(const Box& box) {
    return std::to_string(box.left) + "," + std::to_string(box.top) + " " +
           std::to_string(box.width) + "x" + std::to_string(box.height);
}

// The window procedure receives object as lpCreateParams in WM_NCCREATE and WM_CREATE.
void MakeTopLevelWindow(const wchar_t* class_name, WNDPROC procedure, void* object, bool visible) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    RegisterClassExW(&window_class);
    CreateWindowExW(0, class_name, class_name, WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                    300, 300, 200, 100, nullptr, nullptr, window_class.hInstance, object);
}

// Empties the queue before each wait and before checking the time, so even a zero duration
// dispatches what is pending.
void PumpFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
            DispatchMessageW(&message);
        }
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= 0ms) {
            return;
        }
        // Rounding up matters: 0.4 ms left becomes a wait of 1 ms, where truncation to 0 would
        // spin until the end.
        MsgWaitForMultipleObjects(
            0, nullptr, FALSE,
            static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count()),
            QS_ALLINPUT);
    }
}

}  // namespace driver

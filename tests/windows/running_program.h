#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace driver {

// The program under test in a process of its own, seen from outside as an automation client
// sees it: through its windows, their messages and the system's window functions.
class RunningProgram {
public:
    // Starts the executable at path, with a start-up show state when one is given and arguments
    // after its name on the command line, and waits for it to be shown. Throws
    // std::runtime_error when it does not start or show.
    explicit RunningProgram(const std::wstring& path, std::optional<WORD> show_state = {},
                            const std::wstring& arguments = {});
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() = default;

    [[nodiscard]] DWORD ProcessId() const { return process_.info.dwProcessId; }
    [[nodiscard]] HANDLE ProcessHandle() const { return process_.info.hProcess; }
    [[nodiscard]] HWND Form() const { return form_; }
    // The window that owns the form: the one that carries the taskbar button.
    [[nodiscard]] HWND Owner() const { return GetWindow(form_, GW_OWNER); }
    [[nodiscard]] HWND Button() const { return button_; }
    [[nodiscard]] HWND Label() const { return label_; }

    // Waits up to deadline for the process to end; its exit code, or nothing if it did not.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds deadline) const;

private:
    // Ends a process still running, so that a failed test, or a failed start, leaves none
    // behind.
    struct Process {
        Process() = default;
        Process(const Process&) = delete;
        Process& operator=(const Process&) = delete;
        ~Process();

        PROCESS_INFORMATION info{};
    };

    Process process_;
    HWND form_ = nullptr;
    HWND button_ = nullptr;
    HWND label_ = nullptr;
};

// The density a window is drawn at; the program's layout is designed at 96.
UINT DpiOf(HWND window);

// Text for a failure message: anything outside ASCII as '?'.
std::string Narrow(const std::wstring& text);

// A window's text as another process reads it, through WM_GETTEXT.
std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

// A window's rectangle, on the screen or, for a child, in its parent's client area.
struct Box {
    int left;
    int top;
    int width;
    int height;
    bool operator==(const Box&) const = default;
};
Box ScreenBox(HWND window);
Box ClientBox(HWND child);
std::string ToString(const Box& box);

// A test's own top-level window of class_name, handled by procedure, with object as its
// creation parameter.
void MakeTopLevelWindow(const wchar_t* class_name, WNDPROC procedure, void* object, bool visible);

// Runs the calling thread's messages (window event callbacks among them) for duration.
void PumpFor(std::chrono::milliseconds duration);
// Checks condition until it holds or deadline passes, calling between after each check that
// fails; whether it held.
template <typename Condition, typename Between>
bool WaitUntil(Condition condition, std::chrono::milliseconds deadline, Between between) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        between();
    }
    return true;
}
// WaitUntil on a thread with windows, running its messages meanwhile.
template <typename Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds deadline) {
    return WaitUntil(condition, deadline, [] { PumpFor(std::chrono::milliseconds(2)); });
}
// WaitUntil on a thread without windows, sleeping meanwhile.
template <typename Condition>
bool SleepUntil(Condition condition, std::chrono::milliseconds deadline) {
    return WaitUntil(condition, deadline,
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

}  // namespace driver

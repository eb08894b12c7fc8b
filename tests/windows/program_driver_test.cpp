// The real program, driven from outside through its windows and the system's APIs alone, as an
// automation client drives it: started as a process of its own, never linked. Runs on Windows
// and under Wine alike:   program_driver_test PATH\TO\threadtest.exe [GoogleTest options]

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "running_program.h"

namespace {

using namespace std::chrono_literals;
using driver::Box;
using driver::DpiOf;
using driver::Narrow;
using driver::RunningProgram;
using driver::WindowText;
using Clock = std::chrono::steady_clock;

// Generous deadlines: the machines are shared, and an emulator's first start is slow.
constexpr auto kEventDeadline = 10s;
// The close stress adds this to kEventDeadline, which gives a whole wave of programs 40 s to count
// and end.
constexpr auto kExitDeadline = 30s;

// Set in wmain before the tests run, and made absolute there. It stays empty when the tests are
// merely listed without a path.
std::wstring program_path;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// MulDiv rounds to the nearest whole pixel, halves away from zero, and each of the four lengths is
// scaled by itself. At 144 dpi {192, 107, 135, 103} becomes {288, 161, 203, 155}: 107 * 144 / 96
// is 160.5, which gives 161. At 96 dpi the box is unchanged.
Box Scaled(Box designed, UINT dpi) {
    const auto scale = [dpi](int length) { return MulDiv(length, static_cast<int>(dpi), 96); };
    return {scale(designed.left), scale(designed.top), scale(designed.width),
            scale(designed.height)};
}

// Accepts a count in its one plain decimal form: "0" and "17" pass; "", "07", "-1" and "1 " fail.
// Nine digits at most keep the value within a 32-bit int. The test for an empty text comes first
// because front() needs a character.
bool IsCount(const std::wstring& text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(),
                       [](wchar_t c) { return c >= L'0' && c <= L'9'; }) &&
           (text == L"0" || text.front() != L'0');
}

// The program copied under another file name into a folder of its own, removed with it.
class ProgramCopy {
public:
    // The process id in the folder's name keeps test programs running at the same time apart.
    // Copies made by one process share that folder, and the destructor removes it whole, so one
    // copy has to be gone before the next is made.
    explicit ProgramCopy(const std::wstring& name) {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        directory_ = std::filesystem::path(temp) /
                     (L"threadtest-driver-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::create_directories(directory_);
        path_ = directory_ / name;
        std::filesystem::copy_file(program_path, path_,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The destructor deletes the folder, so a second object for the same folder would take the
    // file away from the first.
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;
    // The error_code overload reports a failure without throwing, which a destructor must not do.
    // Windows does not delete an executable that is still running, so a copy has to outlive the
    // program started from it; if removal fails, the folder stays.
    ~ProgramCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    [[nodiscard]] std::wstring Path() const { return path_.wstring(); }

private:
    std::filesystem::path directory_;
    std::filesystem::path path_;
};

// Posted, not sent: the call returns before the program has handled the press, so a test can queue
// many presses and measure time while they are being worked off.
void PostClick(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// --- The window at start-up -----------------------------------------------------------------

TEST(StartUp, FormIsTheTestWindowAtItsDesignedPlace) {
    RunningProgram program(program_path);
    const HWND form = program.Form();
    const UINT dpi = DpiOf(form);
    EXPECT_EQ(WindowText(form), L"Test") << "Form1's caption";
    const Box outer = driver::ScreenBox(form);
    EXPECT_EQ(outer, Scaled({192, 107, 135, 103}, dpi))
        << "Form1's outer rectangle at " << dpi << " dpi is " << driver::ToString(outer);
    std::cout << "Form1 outer rectangle " << driver::ToString(outer) << " at " << dpi << " dpi\n";

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(form, GWL_STYLE));
    const struct {
        DWORD bit;
        const char* name;
    } expected[] = {{WS_CAPTION, "a caption"},
                    {WS_SYSMENU, "a system menu"},
                    {WS_MINIMIZEBOX, "a minimise box"},
                    {WS_MAXIMIZEBOX, "a maximise box"},
                    {WS_THICKFRAME, "a sizing frame"}};
    // The comparison is with the whole value because WS_CAPTION is two bits, WS_BORDER and
    // WS_DLGFRAME together. A window with a border alone would pass a test for non-zero, yet it
    // has no caption.
    for (const auto& [bit, name] : expected) {
        EXPECT_EQ(style & bit, bit) << "Form1 is an ordinary top-level window with " << name;
    }
    EXPECT_EQ(style & WS_CHILD, 0u) << "Form1 is a top-level window";
    EXPECT_FALSE(IsZoomed(form) || IsIconic(form)) << "Form1 starts in the normal state";
}

// What a start shows of the program: Form1's caption and outer rectangle, the taskbar's title,
// the controls' captions and places, and the focus.
std::vector<std::string> ShownAtStart(const RunningProgram& program) {
    // Every entry carries its own label, so a failed comparison of two starts prints which part
    // differs. Form1 is measured on the screen and the controls in its client area, so a moved
    // window changes one entry and not three.
    std::vector<std::string> shown{
        "Form1 " + Narrow(WindowText(program.Form())) + " " +
            driver::ToString(driver::ScreenBox(program.Form())),
        "taskbar " + Narrow(WindowText(program.Owner())),
        "Button1 " + Narrow(WindowText(program.Button())) + " " +
            driver::ToString(driver::ClientBox(program.Button())),
        "Label1 " + Narrow(WindowText(program.Label())) + " " +
            driver::ToString(driver::ClientBox(program.Label())),
    };
    // GetGUIThreadInfo fails unless cbSize is filled in first. The focus is looked at once,
    // without waiting, and a failed call is recorded as "no", just like a focus that is elsewhere.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    const DWORD thread = GetWindowThreadProcessId(program.Form(), nullptr);
    shown.push_back(
        std::string("focus on Button1 ") +
        (GetGUIThreadInfo(thread, &gui) != 0 && gui.hwndFocus == program.Button() ? "yes" : "no"));
    return shown;
}

// The program takes no command line: started with arguments, as a shell's verbs, a file dropped
// on it or another program's options would give it, it shows what it shows with none.
TEST(StartUp, ArgumentsAreIgnored) {
    std::vector<std::string> plain;
    {
        // The inner scope destroys this RunningProgram before the next one is started; only its
        // strings are kept for the comparison.
        RunningProgram program(program_path);
        plain = ShownAtStart(program);
    }
    // The options are ones whose effect would show: a geometry of 300x200+500+400 would change
    // Form1's box and a title of Other its caption, both of which ShownAtStart records.
    for (const wchar_t* arguments : {L"/?", L"\"C:\\no such folder\\a file.txt\" /min /embedding",
                                     L"-geometry 300x200+500+400 -title Other --lang=ar -- x"}) {
        SCOPED_TRACE("started with " + Narrow(arguments));
        RunningProgram program(program_path, std::nullopt, arguments);
        EXPECT_EQ(ShownAtStart(program), plain) << "the arguments changed what the program shows";
        // ShownAtStart does not record the window's state, so what /min could do is checked here.
        EXPECT_FALSE(IsZoomed(program.Form()) || IsIconic(program.Form()))
            << "Form1 starts in the normal state";
    }
}

TEST(StartUp, ControlsHaveTheirLayoutCaptionsAndTabOrder) {
    RunningProgram program(program_path);
    const UINT dpi = DpiOf(program.Form());
    const HWND button = program.Button();
    const HWND label = program.Label();
    // Both handles are asserted because the styles, captions and boxes read below mean nothing for
    // a null window.
    ASSERT_NE(button, nullptr) << "Form1 holds a push button";
    ASSERT_NE(label, nullptr) << "Form1 holds a static text";

    EXPECT_EQ(WindowText(button), L"start") << "Button1's caption";
    EXPECT_EQ(driver::ClientBox(button), Scaled({28, 16, 57, 17}, dpi))
        << "Button1's place in Form1 is " << driver::ToString(driver::ClientBox(button));
    // The button's type is a number in the low bits, not a flag of its own. BS_PUSHBUTTON is 0, so
    // the type has to be masked out and compared; a default push button, type 1, would fail here.
    const auto button_style = static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE));
    EXPECT_EQ(button_style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON))
        << "Button1 is a push button";
    EXPECT_NE(button_style & WS_TABSTOP, 0u) << "Button1 is a tab stop";
    // GW_CHILD gives the child at the top of the Z order, and dialog-style Tab navigation goes
    // through the children in that order, so this one call shows which control comes first.
    EXPECT_EQ(GetWindow(program.Form(), GW_CHILD), button) << "Button1 is first in the tab order";

    EXPECT_EQ(WindowText(label), L"Label1") << "Label1 shows its design text before any press";
    EXPECT_EQ(driver::ClientBox(label), Scaled({4, 48, 109, 21}, dpi))
        << "Label1's place in Form1 is " << driver::ToString(driver::ClientBox(label));
    // SS_LEFT is 0, like BS_PUSHBUTTON above, so alignment can be told only by comparing the
    // masked type. A centred text has type 1 and a right-aligned one type 2.
    const auto label_style = static_cast<DWORD>(GetWindowLongPtrW(label, GWL_STYLE));
    EXPECT_EQ(label_style & SS_TYPEMASK, static_cast<DWORD>(SS_LEFT))
        << "Label1's text is left-aligned";
}

// The colour is read from the screen, not from the window's own drawing, so another window lying
// over the point would be seen instead. At 96 dpi the button begins at 28, which puts the point at
// x 14, y 4 of the client area; it is turned into screen coordinates before use.
TEST(StartUp, FormIsPaintedInTheSystemsButtonFace) {
    RunningProgram program(program_path);
    const HWND form = program.Form();
    // A point of the client area that no control covers: left of the button, above the label.
    POINT point{driver::ClientBox(program.Button()).left / 2, 4};
    ClientToScreen(form, &point);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const HDC screen = GetDC(nullptr);
    // Painting happens in the other process at its own time, so the pixel is read again until it
    // matches. The last colour read stays here for the failure message, and it is CLR_INVALID if
    // the point lies outside the screen.
    COLORREF seen = CLR_INVALID;
    const bool painted = driver::PumpUntil(
        [&] { return (seen = GetPixel(screen, point.x, point.y)) == face; }, kEventDeadline);
    ReleaseDC(nullptr, screen);
    EXPECT_TRUE(painted) << "Form1's client area at " << point.x << "," << point.y
                         << " on the screen is 0x" << std::hex << seen << ", not the button face 0x"
                         << face << std::dec;
}

TEST(StartUp, ButtonHasTheFocus) {
    RunningProgram program(program_path);
    DWORD process_id = 0;
    // GetFocus answers for the calling thread's own input queue, so the focus of another process
    // has to be asked for by the thread that owns its window.
    const DWORD thread = GetWindowThreadProcessId(program.Form(), &process_id);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const bool focused = driver::PumpUntil(
        [&] { return GetGUIThreadInfo(thread, &info) != 0 && info.hwndFocus == program.Button(); },
        kEventDeadline);
    EXPECT_TRUE(focused) << "Button1 has the keyboard focus at start";
    // This comes from the same snapshot as the focus, the last one taken by the loop above, so it
    // is not a second look at a later moment.
    EXPECT_EQ(info.hwndActive, program.Form()) << "Form1 is the active window at start";
}

TEST(StartUp, LauncherShowStateIsHonoured) {
    const struct {
        WORD show_state;
        const char* name;
        bool maximised;
        bool minimised;
    } cases[] = {{SW_SHOWNORMAL, "normal", false, false},
                 {SW_SHOWMAXIMIZED, "maximised", true, false},
                 {SW_SHOWMINNOACTIVE, "minimised without activation", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningProgram program(program_path, c.show_state);
        const HWND form = program.Form();
        const HWND owner = program.Owner();
        // A minimised start needs the owner iconic and Form1 hidden; the other two need Form1
        // visible and the owner not iconic. The states are polled together, so that a window
        // passing through one of them on its way does not count. Comparing with 0 first turns a
        // BOOL into a bool, as any non-zero value means true.
        const bool reached = driver::PumpUntil(
            [&] {
                return IsZoomed(form) == c.maximised && (IsIconic(owner) != 0) == c.minimised &&
                       (IsWindowVisible(form) != 0) != c.minimised;
            },
            kEventDeadline);
        EXPECT_TRUE(reached) << "the program starts " << c.name << " when the launcher asks:"
                             << " Form1 zoomed " << IsZoomed(form) << ", visible "
                             << IsWindowVisible(form) << ", program minimised " << IsIconic(owner);
        if (c.minimised) {
            EXPECT_FALSE(IsIconic(form)) << "the program, not Form1 alone, is minimised";
            // Activation could land on either of the program's two windows, so the foreground
            // window is compared with both.
            EXPECT_NE(GetForegroundWindow(), form) << "a minimised start does not activate Form1";
            EXPECT_NE(GetForegroundWindow(), owner)
                << "a minimised start does not activate the application window";
        }
    }
}

// --- The taskbar's title --------------------------------------------------------------------

TEST(TaskbarTitle, OwnerWindowCarriesTheNameByTheRule) {
    // The first row needs the executable given on the command line to be called threadtest.exe.
    // The second shows the rule at work: ".v2.exe" is dropped from the first dot on and the
    // letters after the first become small, while the first letter keeps its case, as the small t
    // of threadtest does.
    const struct {
        const wchar_t* copy_name;  // null: the program as given
        const wchar_t* title;
    } cases[] = {{nullptr, L"threadtest"}, {L"MYPROG.v2.exe", L"Myprog"}};
    for (const auto& c : cases) {
        // Declared before the program, so it is destroyed after it: the copied file must not be
        // removed while the program started from it may still be running.
        std::optional<ProgramCopy> copy;
        if (c.copy_name != nullptr) {
            copy.emplace(c.copy_name);
        }
        const std::wstring path = copy ? copy->Path() : program_path;
        SCOPED_TRACE(Narrow(path));
        RunningProgram program(path);
        const HWND owner = program.Owner();
        ASSERT_NE(owner, nullptr) << "an application window owns Form1";
        EXPECT_EQ(WindowText(owner), c.title) << "the taskbar title follows the file name";
        EXPECT_EQ(WindowText(program.Form()), L"Test") << "Form1's caption stays its own";
        std::cout << Narrow(path) << ": taskbar title \"" << Narrow(WindowText(owner)) << "\"\n";

        // One button: Form1 is owned, and nothing asks the taskbar for a button of its own.
        const auto form_ex_style =
            static_cast<DWORD>(GetWindowLongPtrW(program.Form(), GWL_EXSTYLE));
        EXPECT_EQ(form_ex_style & WS_EX_APPWINDOW, 0u)
            << "Form1 asks for a taskbar button of its own";

        // What puts it on the taskbar: visible, unowned, no tool window; and never seen.
        EXPECT_TRUE(IsWindowVisible(owner)) << "the application window is visible";
        EXPECT_EQ(GetWindow(owner, GW_OWNER), nullptr) << "the application window is unowned";
        const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(owner, GWL_EXSTYLE));
        EXPECT_EQ(ex_style & WS_EX_TOOLWINDOW, 0u) << "the application window is no tool window";
        const Box box = driver::ScreenBox(owner);
        EXPECT_TRUE(box.width == 0 && box.height == 0)
            << "the application window has no size: " << driver::ToString(box);
    }
}

// Each way gets a program of its own, so that neither a disabled Form1 nor a leftover minimised
// state reaches the next one. The steps depend on their order: note the place, minimise, look at
// once, look again with time allowed, then restore through the owner and compare with the noted
// place.
TEST(TaskbarTitle, MinimisingTheFormAnyWayMinimisesTheProgramAndRestoringBringsItBackWhole) {
    const struct {
        const char* name;
        void (*minimise)(HWND form, HWND owner);
        bool box_open;  // Form1 disabled, as a modal box leaves it
    } ways[] = {
        {"Form1's minimise command",
         [](HWND form, HWND /*owner*/) {
             // Sending waits until the window has handled the command, which the check right after
             // it relies on. The timeout keeps a stuck program from blocking the test: the call
             // gives up after 5000 ms, or sooner if the system already takes the window for hung.
             // Its result is not used, as the windows' states tell the outcome.
             SendMessageTimeoutW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_ABORTIFHUNG, 5000,
                                 nullptr);
         },
         false},
        {"another program's ShowWindow(SW_MINIMIZE) on Form1",
         [](HWND form, HWND /*owner*/) { ShowWindow(form, SW_MINIMIZE); }, false},
        {"another program's ShowWindow(SW_SHOWMINNOACTIVE) on Form1",
         [](HWND form, HWND /*owner*/) { ShowWindow(form, SW_SHOWMINNOACTIVE); }, false},
        {"the taskbar button's minimise while a box disables Form1",
         [](HWND /*form*/, HWND owner) {
             SendMessageTimeoutW(owner, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_ABORTIFHUNG, 5000,
                                 nullptr);
         },
         true},
    };
    for (const auto& [name, minimise, box_open] : ways) {
        SCOPED_TRACE(name);
        RunningProgram program(program_path);
        const HWND form = program.Form();
        const HWND owner = program.Owner();
        ASSERT_NE(owner, nullptr);
        if (box_open) {
            // No box is opened: only the state that it would leave Form1 in is imitated. A
            // disabled window gets no mouse or keyboard input, so here the command goes to the
            // owner instead.
            EnableWindow(form, FALSE);
        }
        const Box before = driver::ScreenBox(form);
        // Each way returns once the program has handled it. Under Wine the X window manager
        // then minimises Form1's owner with it; Windows has no such help, so the program must
        // have minimised itself by the time the call returns.
        minimise(form, owner);
        EXPECT_TRUE(IsIconic(owner) && !IsWindowVisible(form))
            << name << " leaves the program unminimised at first: program minimised "
            << IsIconic(owner) << ", Form1 visible " << IsWindowVisible(form)
            << ", Form1 minimised " << IsIconic(form);
        // This second look allows time. A program that minimises itself late fails the check above
        // alone, while one that never does fails both, which tells the two apart in the output.
        const bool minimised = driver::PumpUntil(
            [&] { return IsIconic(owner) && !IsWindowVisible(form); }, kEventDeadline);
        EXPECT_TRUE(minimised) << name
                               << " minimises the program to its taskbar button and hides Form1:"
                               << " program minimised " << IsIconic(owner) << ", Form1 visible "
                               << IsWindowVisible(form) << ", Form1 minimised " << IsIconic(form);
        SendMessageTimeoutW(owner, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        // Visible and not iconic is not enough: the rectangle must also equal the one noted
        // before, so a window restored at another size or place fails. All four conditions must
        // hold at the same moment.
        const bool restored = driver::PumpUntil(
            [&] {
                return !IsIconic(owner) && IsWindowVisible(form) && !IsIconic(form) &&
                       driver::ScreenBox(form) == before;
            },
            kEventDeadline);
        EXPECT_TRUE(restored) << "restoring the program brings Form1 back at "
                              << driver::ToString(before) << ": it is at "
                              << driver::ToString(driver::ScreenBox(form)) << ", visible "
                              << IsWindowVisible(form) << ", minimised " << IsIconic(form);
        std::cout << name << ": program minimised " << (minimised ? "yes" : "no")
                  << ", restored whole " << (restored ? "yes" : "no") << "\n";
    }
}

// --- The system's previews -----------------------------------------------------------------

// What the system sends the window that carries the taskbar button when it draws the program's
// thumbnail and live preview. Wine's compositor sends neither and shows no bitmap, so the
// answers are what is seen from here; the bitmaps themselves are checked in-process.
TEST(Previews, ApplicationWindowAnswersTheRequestsForBitmapsShownAndMinimised) {
    RunningProgram program(program_path);
    const HWND owner = program.Owner();
    // The thumbnail request carries the greatest width in the high word of its lParam and the
    // greatest height in the low word. MAKELPARAM takes the low word first, so (150, 200) asks for
    // at most 200 wide and 150 high. The live preview request has no parameters.
    const struct {
        UINT message;
        LPARAM lparam;
        const char* name;
    } requests[] = {
        {WM_DWMSENDICONICTHUMBNAIL, MAKELPARAM(150, 200), "the thumbnail, within 200x150"},
        {WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0, "the live preview"},
    };
    // The shown state has to come first: the same program serves both passes, and once minimised
    // it is not restored.
    for (const bool minimised : {false, true}) {
        if (minimised) {
            SendMessageTimeoutW(owner, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_ABORTIFHUNG, 5000,
                                nullptr);
        }
        // The GDI objects the program holds, where the system counts them (Wine does not).
        const DWORD objects_before = GetGuiResources(program.ProcessHandle(), GR_GDIOBJECTS);
        for (const auto& [message, lparam, name] : requests) {
            SCOPED_TRACE(std::string(name) + (minimised ? ", minimised" : ", shown"));
            // As often as a user hovering over the button brings them.
            for (int request = 0; request < 50; ++request) {
                // Starts at 1, so that the 0 expected below can only have come from the window's
                // reply.
                DWORD_PTR answer = 1;
                ASSERT_NE(
                    SendMessageTimeoutW(owner, message, 0, lparam, SMTO_ABORTIFHUNG, 5000, &answer),
                    0)
                    << "the application window does not answer the request for " << name;
                EXPECT_EQ(answer, 0u) << "the request for " << name << " is answered as handled";
            }
        }
        const DWORD objects_after = GetGuiResources(program.ProcessHandle(), GR_GDIOBJECTS);
        // A count of 0 means that the system keeps none, so there is nothing to compare. Otherwise
        // equality is strict: one object left behind by each thumbnail request would raise the
        // count by 50 in a pass.
        if (objects_before != 0) {
            EXPECT_EQ(objects_after, objects_before) << "the bitmaps' GDI objects stay behind";
        }
        std::cout << (minimised ? "minimised" : "shown") << ": 100 requests answered, GDI objects "
                  << objects_before << " before and " << objects_after << " after"
                  << (objects_before == 0 ? " (not counted here)" : "") << "\n";
    }
    // A deadline of 0 ms only looks whether the process has ended, without waiting for it.
    EXPECT_FALSE(program.WaitForExit(0ms).has_value()) << "the requests ended the program";
}

// --- The executable's identity --------------------------------------------------------------

TEST(Identity, VersionRecordThroughTheVersionApi) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program_path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "the executable carries a version record";
    // VerQueryValueW copies nothing: the fixed data, the translation and the strings found below
    // are pointers into this buffer, so it has to stay alive and unchanged for the rest of the
    // test.
    std::vector<std::byte> record(size);
    ASSERT_NE(GetFileVersionInfoW(program_path.c_str(), 0, size, record.data()), 0);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_NE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), 0);
    // Each half packs two numbers of 16 bits: 0x000A0000 is 10 and 0, and 0x00000011 is 0 and 17,
    // which read together as 10.0.0.17.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x000A0000u) << "file version 10.0.0.17";
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000011u) << "file version 10.0.0.17";
    EXPECT_EQ(fixed->dwProductVersionMS, 0x000A0000u) << "product version 10.0.0.17";
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000011u) << "product version 10.0.0.17";
    // Only the flags that the mask names are valid, so bits outside it are left out of the check.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no file flags";
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32)) << "for 32-bit Windows";
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP)) << "an application";

    WORD* translation = nullptr;
    ASSERT_NE(VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length),
              0);
    // The length is in bytes here. A translation is a pair of WORDs, language then code page, so 4
    // bytes hold exactly one pair and indexes 0 and 1 are in range.
    ASSERT_EQ(length, 4u) << "one translation";
    EXPECT_EQ(translation[0], 0x0419) << "Russian";
    EXPECT_EQ(translation[1], 1251) << "code page 1251";

    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } strings[] = {
        {L"CompanyName", L""},      {L"FileDescription", L""}, {L"FileVersion", L"10.0.0.17"},
        {L"InternalName", L""},     {L"LegalCopyright", L""},  {L"LegalTrademarks", L""},
        {L"OriginalFilename", L""}, {L"ProductName", L""},     {L"ProductVersion", L"1.0.0.0"}};
    for (const auto& [key, value] : strings) {
        // The string table is named by the translation in hexadecimal, four digits each: language
        // 0x0419 and code page 1251, which is 0x04E3, give 041904E3. A change of either number
        // above needs this name changed too.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\041904E3\\") + key;
        wchar_t* found = nullptr;
        const bool present = VerQueryValueW(record.data(), query.c_str(),
                                            reinterpret_cast<void**>(&found), &length) != 0;
        EXPECT_TRUE(present) << "the string table holds " << Narrow(key);
        if (present) {
            EXPECT_EQ(std::wstring(found, length > 0 ? length - 1 : 0), value) << Narrow(key);
        }
    }
}

TEST(Identity, IconAndManifestThroughTheResourceApi) {
    // Loading as a data file maps the executable without running its code or loading the libraries
    // it imports, which is enough for the resource functions.
    const HMODULE module = LoadLibraryExW(program_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << "the executable loads as a data file";

    const HRSRC group = FindResourceW(module, L"MAINICON", RT_GROUP_ICON);
    ASSERT_NE(group, nullptr) << "the executable carries the icon MAINICON";
    const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    // An icon group is a header of 6 bytes and an entry of 14 bytes for each image. With at least
    // 20 bytes present, the reads below, the last of which takes bytes 18 and 19, stay inside the
    // resource.
    ASSERT_GE(SizeofResource(module, group), 6u + 14u);
    // The fields are little-endian words. The shift binds tighter than the bitwise or, so bytes
    // 0x20 and 0x01 give 0x20 | 0x100, which is 0x120. Putting the word together from bytes also
    // avoids asking for any alignment.
    const auto word = [directory](int offset) {
        return static_cast<unsigned>(directory[offset] | directory[offset + 1] << 8);
    };
    EXPECT_EQ(word(2), 1u) << "MAINICON is an icon";
    EXPECT_EQ(word(4), 1u) << "MAINICON holds one image";
    EXPECT_EQ(directory[6], 32) << "MAINICON's image is 32 wide";
    EXPECT_EQ(directory[7], 32) << "MAINICON's image is 32 high";
    EXPECT_EQ(directory[8], 16) << "MAINICON's image has 16 colours";
    // The last field of the entry, 12 bytes into it, is the resource number of the image itself.
    // Looking it up shows that the group does not point at an image that is absent.
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(word(6 + 12)), RT_ICON), nullptr)
        << "MAINICON's image is in the executable";

    const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr) << "the executable carries its manifest as resource 1";
    const auto* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    // The resource is not closed by a null, so its size has to be passed. The text is copied,
    // while the pointers from LockResource are good only until FreeLibrary.
    const std::string manifest_text(text, SizeofResource(module, manifest));
    EXPECT_NE(manifest_text.find("asInvoker"), std::string::npos) << "runs as the invoker";
    FreeLibrary(module);
}

// --- Counting -------------------------------------------------------------------------------

// Name changes of the label that accessibility clients get, with the thread that made each.
struct NameChange {
    HWND window;
    DWORD thread;
};
// A global, because the hook's function gets no context pointer. An out-of-context hook calls back
// on the thread that set it, while that thread handles messages, so the vector needs no lock.
std::vector<NameChange> name_changes;

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the hook's signature
void CALLBACK OnNameChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD thread,
                           DWORD) {
    // Name events also come for parts inside a window, such as its items. These two ids leave only
    // the window's own name, which for a static control is its text.
    if (object == OBJID_WINDOW && child == CHILDID_SELF) {
        name_changes.push_back({window, thread});
    }
}

TEST(Counting, OnePressCountsDownToOneOnTheWindowsThread) {
    RunningProgram program(program_path);
    name_changes.clear();
    // Set before the press, so that no change of the label is missed. It is limited to the
    // program's process, but thread 0 means all threads there, so a change made by a thread other
    // than the window's would be reported too.
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &OnNameChange,
                        program.ProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);

    struct Sample {
        double ms;
        std::wstring text;
    };
    std::vector<Sample> samples;
    const auto pressed = Clock::now();
    PostClick(program.Button());
    const bool reached_one = driver::PumpUntil(
        [&] {
            const std::wstring text = WindowText(program.Label());
            // A sample is kept only when the text differs from the last one: polls that see
            // Label1, Label1, 3, 3, 1 leave three samples. Its time is when the text was first
            // seen, and a text that comes and goes between two polls is not among them.
            if (samples.empty() || samples.back().text != text) {
                samples.push_back({MsSince(pressed), text});
            }
            return text == L"1";
        },
        kEventDeadline);
    driver::PumpFor(50ms);  // the last name changes reach the hook
    UnhookWinEvent(hook);

    std::cout << "Label1 after one press:";
    for (const Sample& sample : samples) {
        std::printf(" %s@%.0fms", Narrow(sample.text).c_str(), sample.ms);
    }
    std::cout << std::endl;

    // This has to stop the test, since samples[1] is read below. The first sample is the design
    // text, taken before any count, so the second is the first count seen.
    ASSERT_GE(samples.size(), 2u) << "Label1 changes after a press";
    EXPECT_EQ(samples.front().text, L"Label1");
    EXPECT_GE(samples[1].ms, 300.0)
        << "the first count comes no sooner than 300 ms after the press";
    // Begins at the second sample because the first is the word Label1, which is no count.
    for (auto sample = samples.begin() + 1; sample != samples.end(); ++sample) {
        EXPECT_TRUE(IsCount(sample->text))
            << "Label1 shows decimal counts only, got \"" << Narrow(sample->text) << "\"";
        EXPECT_NE(sample->text, L"0") << "one press never shows 0";
    }
    EXPECT_TRUE(reached_one) << "the drain counts down to 1";

    DWORD process_id = 0;
    // The event names the thread that made the change, so comparing it with the thread that owns
    // the label shows whether a worker thread touched the control directly.
    const DWORD window_thread = GetWindowThreadProcessId(program.Label(), &process_id);
    const auto label_changes =
        std::count_if(name_changes.begin(), name_changes.end(),
                      [&](const NameChange& c) { return c.window == program.Label(); });
    EXPECT_GT(label_changes, 0) << "accessibility clients hear of Label1's new texts";
    for (const NameChange& change : name_changes) {
        if (change.window == program.Label()) {
            EXPECT_EQ(change.thread, window_thread) << "only the window's thread changes Label1";
        }
    }
}

TEST(Counting, SpaceAndEnterPressTheFocusedButton) {
    const struct {
        WPARAM key;
        const char* name;
    } keys[] = {{VK_SPACE, "Space"}, {VK_RETURN, "Enter"}};
    for (const auto& [key, name] : keys) {
        SCOPED_TRACE(name);
        RunningProgram program(program_path);
        // A key message's lParam has the repeat count in its low 16 bits and the scan code from
        // bit 16; a key-up also sets bits 30 and 31, for "was down" and "is being released".
        // Space, scan code 0x39, gives 0x00390001 going down and 0xC0390001 coming up.
        const UINT scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
        // Posted straight to the button, so the keys arrive there even when another program has
        // the foreground.
        PostMessageW(program.Button(), WM_KEYDOWN, key, static_cast<LPARAM>(1 | scan << 16));
        PostMessageW(program.Button(), WM_KEYUP, key,
                     static_cast<LPARAM>(1 | scan << 16 | 3u << 30));
        EXPECT_TRUE(driver::PumpUntil([&] { return WindowText(program.Label()) != L"Label1"; },
                                      kEventDeadline))
            << name << " on Button1 presses it";
    }
}

// --- The end --------------------------------------------------------------------------------

// Presses Button1 and waits for Label1 to count: whether it did.
bool PressedAndCounting(const RunningProgram& program) {
    // Valid only for a program not pressed yet: once the label has left its design text, the wait
    // is over at once and says nothing about this press. A label that does not change gives false
    // after kEventDeadline.
    PostClick(program.Button());
    return driver::PumpUntil([&] { return WindowText(program.Label()) != L"Label1"; },
                             kEventDeadline);
}

TEST(Close, ClosingMidDrainEndsTheProgramWithCodeZero) {
    const struct {
        const char* name;
        bool from_taskbar;
    } closes[] = {{"closing Form1", false}, {"closing the program's taskbar button", true}};
    for (const auto& [name, from_taskbar] : closes) {
        SCOPED_TRACE(name);
        RunningProgram program(program_path);
        ASSERT_TRUE(PressedAndCounting(program)) << "a press makes Label1 count";
        const auto closed = Clock::now();
        // The two ways reach different windows: the taskbar's close is a system command to the
        // owner, while closing Form1 is a WM_CLOSE to Form1 itself. Both are posted, so the wait
        // below begins without waiting for the window to handle them.
        if (from_taskbar) {
            PostMessageW(program.Owner(), WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
            PostMessageW(program.Form(), WM_CLOSE, 0, 0);
        }
        const auto code = program.WaitForExit(kExitDeadline);
        ASSERT_TRUE(code.has_value()) << name << " ends the program";
        EXPECT_EQ(*code, 0u) << name << " ends the program with exit code 0";
        std::printf("%s mid-drain: the program ended in %.0f ms\n", name, MsSince(closed));
    }
}

// The program's top-level windows, as the system finds them to tell them of the session's end.
std::vector<HWND> TopLevelWindows(DWORD process_id) {
    // EnumWindows takes a plain function pointer, so the lambda cannot capture anything and gets
    // its data through the LPARAM. That may point to a local because the enumeration is over when
    // EnumWindows returns.
    struct Search {
        DWORD process_id;
        std::vector<HWND> found;
    } search{process_id, {}};
    EnumWindows(
        [](HWND window, LPARAM context) {
            auto& into = *reinterpret_cast<Search*>(context);  // NOLINT(performance-no-int-to-ptr)
            DWORD owner_process = 0;
            GetWindowThreadProcessId(window, &owner_process);
            if (owner_process == into.process_id) {
                into.found.push_back(window);
            }
            // FALSE would end the enumeration at this window; the program has more than one, so
            // the search goes on to the last.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(Close, TheSessionsEndEndsTheProgramMidDrainWithCodeZero) {
    const struct {
        const char* name;
        LPARAM reason;
        bool form_first;  // the system's order is its own
    } ends[] = {{"the restart manager closing it for an installer", ENDSESSION_CLOSEAPP, true},
                {"a shutdown", 0, false},
                {"a sign-out", static_cast<LPARAM>(ENDSESSION_LOGOFF), true}};
    for (const auto& [name, reason, form_first] : ends) {
        SCOPED_TRACE(name);
        RunningProgram program(program_path);
        ASSERT_TRUE(PressedAndCounting(program)) << "a press makes Label1 count";
        std::vector<HWND> windows = TopLevelWindows(program.ProcessId());
        const auto form_at = std::find(windows.begin(), windows.end(), program.Form());
        ASSERT_NE(form_at, windows.end()) << "Form1 is a top-level window";
        // Form1 is swapped to one end of the list, so that it gets the messages before the other
        // windows in two cases and after them in the third. The exit must not depend on which
        // window hears of the end first.
        std::iter_swap(form_at, form_first ? windows.begin() : windows.end() - 1);
        // Every window is asked first, and each of the program's answers that it may end.
        for (const HWND window : windows) {
            DWORD_PTR answer = 0;
            const bool answered = SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, reason,
                                                      SMTO_ABORTIFHUNG, 5000, &answer) != 0;
            // The system or a library can add windows to the process that answer in their own way,
            // so only the two known windows are held to an answer.
            if (window == program.Form() || window == program.Owner()) {
                EXPECT_TRUE(answered && answer == TRUE)
                    << (window == program.Form() ? "Form1" : "the application window")
                    << " answers that the session may end";
            }
        }
        const auto ended = Clock::now();
        // The program may begin to go at the first of these messages, so later windows can be gone
        // already. The sends then fail, which is no error here: the exit code below decides.
        for (const HWND window : windows) {
            SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, reason, SMTO_ABORTIFHUNG, 5000,
                                nullptr);
        }
        const auto code = program.WaitForExit(kExitDeadline);
        ASSERT_TRUE(code.has_value()) << name << " ends the program";
        EXPECT_EQ(*code, 0u) << name << " ends the program with exit code 0";
        std::printf("%s mid-drain: the program ended in %.0f ms\n", name, MsSince(ended));
    }
}

TEST(Close, OnlyAnInstallersRestartManagerStartsTheProgramAgain) {
    RunningProgram program(program_path);
    wchar_t command[64] = {};
    // Goes in as the buffer's length in characters, not bytes, and comes back as the length of the
    // command line.
    DWORD size = std::size(command);
    DWORD flags = 0;
    const HRESULT result =
        GetApplicationRestartSettings(program.ProcessHandle(), command, &size, &flags);
    if (result == E_NOTIMPL) {
        GTEST_SKIP() << "the system keeps no restart settings";
    }
    ASSERT_EQ(result, S_OK) << "the program is not registered for restart";
    // Compared as a whole, so both a missing flag and an added one fail. The one exclusion not in
    // the set is RESTART_NO_PATCH, which leaves a restart after an update allowed.
    EXPECT_EQ(flags, static_cast<DWORD>(RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT))
        << "the program asks to be started again after more than an installer's close";
    EXPECT_STREQ(command, L"") << "the program is started again with arguments";
}

TEST(Close, AnEndOfTheSessionCalledOffLeavesTheProgramRunning) {
    RunningProgram program(program_path);
    for (const HWND window : TopLevelWindows(program.ProcessId())) {
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        // FALSE tells the window that the session goes on after all. Treating the message's
        // arrival alone as the end, without looking at wparam, would stop the program here.
        SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    }
    // Each message was answered, so an end would have begun: the press still counts.
    EXPECT_TRUE(PressedAndCounting(program))
        << "after an end of the session called off the program no longer counts";
    EXPECT_FALSE(program.WaitForExit(0ms).has_value()) << "the program ended";
}

// ROUNDS=12 gives 12; 0, a negative number or a word gives 1, as _wtoi turns a word into 0 and max
// lifts it; unset or empty gives 30. So the stress never passes by running no round.
int Rounds() {
    wchar_t text[16] = {};
    if (GetEnvironmentVariableW(L"ROUNDS", text, 16) > 0) {
        return std::max(1, _wtoi(text));
    }
    return 30;
}

// One round of the close stress: a program pressed some times and closed a while after its
// label first counts.
struct CloseRound {
    // The optionals are the round's state: counting is set when the label first leaves its design
    // text, closed only after that, and code when the process has ended. A code without closed
    // means that the program ended by itself.
    std::string name;
    std::chrono::milliseconds delay{};
    // Held by pointer, so a round can be moved when the wave's vector grows while its program
    // object stays where it is.
    std::unique_ptr<RunningProgram> program;
    std::optional<Clock::time_point> counting;
    std::optional<Clock::time_point> closed;
    std::optional<DWORD> code;
    double end_ms = 0;
};

// Moves a round on by what it shows now; false once its program has ended.
bool Step(CloseRound& round) {
    if (round.code) {
        return false;
    }
    // Stores the result and tests whether there is one, not whether it is 0, so exit code 0 counts
    // as ended. A program that went before its close keeps an end time of 0.
    if ((round.code = round.program->WaitForExit(0ms))) {
        round.end_ms = round.closed ? MsSince(*round.closed) : 0;
        return false;
    }
    // One step is taken at each call. If the count is first seen at 400 ms and the delay is 250,
    // the close is posted by the first call at 650 ms or later; with a delay of 0 that is the next
    // call. Setting closed keeps it from being posted twice.
    if (!round.counting) {
        if (WindowText(round.program->Label()) != L"Label1") {
            round.counting = Clock::now();
        }
    } else if (!round.closed && Clock::now() >= *round.counting + round.delay) {
        PostMessageW(round.program->Form(), WM_CLOSE, 0, 0);
        round.closed = Clock::now();
    }
    return true;
}

TEST(CloseStress, ClosingAtRandomMomentsMidDrainEndsWithCodeZeroEveryTime) {
    std::random_device seed_source;
    // Drawn anew for each run and put into every round's name, so a failure shows which seed its
    // presses and delays came from.
    const unsigned seed = seed_source();
    std::mt19937 random(seed);
    // Both bounds are included: 1 to 50 presses, and a close 0 to 600 ms after the first count is
    // seen.
    std::uniform_int_distribution presses_of(1, 50);
    std::uniform_int_distribution delay_ms_of(0, 600);
    // Several programs at once, so that the rounds' ends overlap: under an emulator without a
    // window manager a window takes seconds to go.
    constexpr int kRoundsAtOnce = 6;
    const int rounds = Rounds();
    std::vector<double> end_ms;
    // Thirty rounds make five waves, starting at 1, 7, 13, 19 and 25; eight make one of six and
    // one of two. The first wave with a failure is checked to its end, and no further one is
    // started.
    for (int first = 1; first <= rounds && !HasFailure(); first += kRoundsAtOnce) {
        std::vector<CloseRound> wave;
        for (int number = first; number < first + kRoundsAtOnce && number <= rounds; ++number) {
            const int presses = presses_of(random);
            const std::chrono::milliseconds delay(delay_ms_of(random));
            // This reference is good only until the next emplace_back, which may move the vector's
            // elements, so it is not kept beyond this pass of the loop.
            CloseRound& round = wave.emplace_back();
            round.name = "round " + std::to_string(number) + " of " + std::to_string(rounds) +
                         " (" + std::to_string(presses) + " presses, closed " +
                         std::to_string(delay.count()) + " ms into the counting, seed " +
                         std::to_string(seed) + ")";
            round.delay = delay;
            round.program = std::make_unique<RunningProgram>(program_path);
            for (int press = 0; press < presses; ++press) {
                PostClick(round.program->Button());
            }
        }
        // count_if calls Step on every round at each poll. A search that stops at the first
        // running program would leave the others unwatched and close them late. The result is not
        // needed, as a round that runs out of time has no code and fails below.
        driver::PumpUntil([&] { return std::count_if(wave.begin(), wave.end(), Step) == 0; },
                          kEventDeadline + kExitDeadline);
        for (const CloseRound& round : wave) {
            EXPECT_TRUE(round.counting) << round.name << ": the presses make Label1 count";
            EXPECT_TRUE(round.code) << round.name << ": closing Form1 mid-drain ends the program";
            if (round.code) {
                // Without this check, a program that ended by itself with code 0 would pass as one
                // that was closed.
                EXPECT_TRUE(round.closed) << round.name << ": the program ended before its close";
                EXPECT_EQ(*round.code, 0u)
                    << round.name << ": closing Form1 mid-drain ends the program with exit code 0";
                end_ms.push_back(round.end_ms);
            }
        }
    }
    // The minimum, median and maximum printed below are read by position, so the times must be in
    // order. For 30 rounds the median is element 15, the upper of the two middle ones. Front and
    // back need at least one element.
    std::sort(end_ms.begin(), end_ms.end());
    if (!end_ms.empty()) {
        std::printf(
            "close stress: %zu of %d rounds ended, in %.0f/%.0f/%.0f ms after the close "
            "(min/median/max)\n",
            end_ms.size(), rounds, end_ms.front(), end_ms[end_ms.size() / 2], end_ms.back());
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Has to come before the arguments are counted: GoogleTest takes its own options out of argv,
    // so what is left should be the program's name and one path.
    testing::InitGoogleTest(&argc, argv);
    // Coordinates in the screen's own pixels, whatever its density, as the program sees them.
    using SetContextFunction = BOOL(WINAPI*)(HANDLE);
    // Looked up at run time because older systems lack the function, and a direct import would
    // keep the test from starting there. It has to run before the process makes windows or reads
    // coordinates, or the boxes could be in scaled units.
    const auto set_context = reinterpret_cast<SetContextFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    // The null test comes first, so the call is made only when the function exists. Where it is
    // missing or refuses this context, the older awareness of the system's density is used.
    if (set_context == nullptr || set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == 0) {
        SetProcessDPIAware();
    }
    if (argc != 2) {
        // Listing the tests starts no program, so it works without a path. Otherwise the exit code
        // is 2, which differs from the 0 and 1 that RUN_ALL_TESTS returns.
        if (!GTEST_FLAG_GET(list_tests)) {
            std::fwprintf(stderr, L"usage: %ls PATH\\TO\\threadtest.exe [GoogleTest options]\n",
                          argv[0]);
            return 2;
        }
    } else {
        // A relative path is resolved against the current folder here, once, so that later uses do
        // not depend on what the current folder is by then.
        program_path = std::filesystem::absolute(argv[1]).wstring();
    }
    return RUN_ALL_TESTS();
}

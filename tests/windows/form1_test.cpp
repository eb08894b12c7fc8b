// The window in the test's own process, for what no other process can read (the controls'
// fonts under Wine, the GDI objects it holds) or set (the launch seam), built as the program's
// entry builds it.

#include "app/windows/form1.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/application_window.h"
#include "app/windows/identity.h"
#include "app/windows/window_object.h"
#include "pipeline/launch.h"
#include "pipeline/pipeline.h"
#include "running_program.h"

namespace {

using namespace std::chrono_literals;
using driver::Box;
using driver::DpiOf;
using driver::Narrow;
using driver::WindowText;

constexpr auto kDeadline = 10s;

// The application window and Form1, shown, as the program's entry makes them.
class Program {
public:
    Program() : application_(Instance()), form_(Instance(), application_.Handle()) {
        application_.SetMainWindow(form_.Handle());
        application_.ShowWithMainWindow(SW_SHOWNORMAL);
        driver::PumpFor(50ms);
    }

    [[nodiscard]] HWND Form() const { return form_.Handle(); }
    [[nodiscard]] HWND Owner() const { return application_.Handle(); }
    // The controls in their tab order: the button, then the label.
    [[nodiscard]] HWND Button() const { return GetWindow(Form(), GW_CHILD); }
    [[nodiscard]] HWND Label() const { return GetWindow(Button(), GW_HWNDNEXT); }

private:
    static HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

    app::ApplicationWindow application_;
    app::TForm1 form_;
};

// --- The font ---------------------------------------------------------------------------------

struct FontSeen {
    HFONT handle;
    LOGFONTW font;
};

FontSeen FontOf(HWND control) {
    const auto handle = app::CarriedPointer<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW font{};
    if (handle == nullptr || GetObjectW(handle, sizeof font, &font) != sizeof font) {
        ADD_FAILURE() << "the control has no font of its own that GetObject can read";
    }
    return {handle, font};
}

// The GDI objects the process holds, where the system counts them (Wine does not); nothing
// where it does not.
std::optional<DWORD> GdiObjects() {
    const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    return count != 0 ? std::optional(count) : std::nullopt;
}

void ChangeDpi(HWND form, UINT dpi) {
    RECT suggested{};
    GetWindowRect(form, &suggested);
    SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

TEST(Form1Font, BothControlsShareTheLayoutsFontAtEachDensityAndOnlyTheCurrentOneLives) {
    Program program;
    const UINT system_dpi = DpiOf(program.Form());
    // The layout's font at 96 dpi, and what it becomes at other densities: -11 scaled, rounded
    // away from zero.
    const struct {
        UINT dpi;
        LONG height;
        Box label;
    } densities[] = {
        {96, -11, {4, 48, 109, 21}},
        {144, -17, {6, 72, 164, 32}},
        {120, -14, {5, 60, 136, 26}},
        {96, -11, {4, 48, 109, 21}},
    };
    std::optional<DWORD> objects_after_first;
    std::vector<HFONT> earlier;
    for (const auto& [dpi, height, label_box] : densities) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        if (dpi != system_dpi || !earlier.empty()) {
            ChangeDpi(program.Form(), dpi);
        }
        const FontSeen button = FontOf(program.Button());
        const FontSeen label = FontOf(program.Label());
        EXPECT_EQ(button.handle, label.handle) << "the label and the button use the form's font";
        for (const FontSeen& seen : {button, label}) {
            EXPECT_EQ(std::wstring(seen.font.lfFaceName), L"MS Sans Serif")
                << "the font's face is " << Narrow(seen.font.lfFaceName);
            EXPECT_EQ(seen.font.lfHeight, height) << "the font's height";
            EXPECT_EQ(seen.font.lfCharSet, DEFAULT_CHARSET) << "the font's character set";
            EXPECT_EQ(seen.font.lfWeight, FW_NORMAL) << "the font's style is empty";
            EXPECT_FALSE(seen.font.lfItalic || seen.font.lfUnderline || seen.font.lfStrikeOut)
                << "the font's style is empty";
        }
        EXPECT_EQ(driver::ClientBox(program.Label()), label_box)
            << "Label1's place in Form1 is "
            << driver::ToString(driver::ClientBox(program.Label()));
        // The fonts of earlier densities are gone: one font object lives, the current one.
        for (const HFONT old : earlier) {
            EXPECT_EQ(GetObjectType(old), 0u) << "a font of an earlier density is still alive";
        }
        earlier.push_back(button.handle);
        const std::optional<DWORD> objects = GdiObjects();
        if (!objects_after_first) {
            objects_after_first = objects;
        } else if (objects) {
            EXPECT_EQ(*objects, *objects_after_first)
                << "the density change left GDI objects behind, fonts among them";
        }
    }
    std::cout << "GDI objects of the process after each density: "
              << (objects_after_first ? std::to_string(*objects_after_first)
                                      : std::string("not counted by this system"))
              << "\n";
}

// --- The label's size -------------------------------------------------------------------------

TEST(Label1, KeepsItsDesignedSizeWhateverTheWidthOfTheCountsItShows) {
    Program program;
    if (DpiOf(program.Form()) != 96) {
        GTEST_SKIP() << "the designed size is in pixels at 96 dpi";
    }
    for (const char* count : {"7", "1234567890123456", "0", "42", "9999999999999999999999"}) {
        std::thread([count] { pipeline::ShowCount(count); }).join();
        const std::wstring expected(count, count + std::char_traits<char>::length(count));
        ASSERT_TRUE(
            driver::PumpUntil([&] { return WindowText(program.Label()) == expected; }, kDeadline))
            << "the count " << count << " never reached Label1";
        EXPECT_EQ(driver::ClientBox(program.Label()), (Box{4, 48, 109, 21}))
            << "Label1 resized itself to the count " << count << ": it is "
            << driver::ToString(driver::ClientBox(program.Label()));
    }
}

// --- An error in the click handler ----------------------------------------------------------

std::atomic<int> launches{0};

void FailingLaunch(pipeline::ThreadEntry /*entry*/) { throw std::bad_alloc(); }
void CountingLaunch(pipeline::ThreadEntry /*entry*/) { ++launches; }

// A message box on thread: a dialog-class window of it, with its title and its texts.
struct MessageBoxSeen {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::wstring title;
    std::wstring text;
};

MessageBoxSeen FindMessageBox(DWORD thread) {
    MessageBoxSeen seen;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM found) {
            if (driver::ClassName(window) != L"#32770" || IsWindowVisible(window) == 0) {
                return TRUE;
            }
            app::CarriedPointer<MessageBoxSeen*>(found)->window = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&seen));
    if (seen.window != nullptr) {
        seen.owner = GetWindow(seen.window, GW_OWNER);
        seen.title = WindowText(seen.window);
        for (HWND child = GetWindow(seen.window, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (driver::ClassName(child) == L"Static") {
                seen.text += WindowText(child);
            }
        }
    }
    return seen;
}

TEST(ClickError, IsReportedInAMessageBoxAndTheProgramGoesOn) {
    Program program;
    const DWORD ui_thread = GetCurrentThreadId();
    pipeline::SetLaunchFunction(&FailingLaunch);
    std::set_terminate([] {
        std::fputs("the error of the click handler ended the program instead of being reported\n",
                   stderr);
        std::abort();
    });

    // Another thread finds the box while the window's thread runs it, and closes it.
    std::optional<MessageBoxSeen> box;
    std::atomic<bool> box_gone{false};
    std::thread closer([&] {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        MessageBoxSeen seen;
        while ((seen = FindMessageBox(ui_thread)).window == nullptr &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        if (seen.window != nullptr) {
            box = seen;
            PostMessageW(seen.window, WM_COMMAND, IDOK, 0);
            while (IsWindow(seen.window) != 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(10ms);
            }
        }
        box_gone = true;
    });
    PostMessageW(program.Button(), BM_CLICK, 0, 0);
    const bool closed = driver::PumpUntil([&] { return box_gone.load(); }, 2 * kDeadline);
    closer.join();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(box) << "a click whose handler ran out of memory showed no message box";
    EXPECT_EQ(box->title, app::ApplicationName())
        << "the box is titled as the program is: \"" << Narrow(box->title) << "\"";
    EXPECT_EQ(box->title, WindowText(program.Owner())) << "the box bears the taskbar's title";
    EXPECT_NE(box->text.find(L"std::bad_alloc"), std::wstring::npos)
        << "the box shows the error's text; it shows \"" << Narrow(box->text) << "\"";
    EXPECT_EQ(box->owner, program.Form()) << "the box is over Form1";
    EXPECT_FALSE(IsWindow(box->window)) << "the box was closed";
    std::cout << "message box \"" << Narrow(box->title) << "\": \"" << Narrow(box->text) << "\"\n";

    // The window still answers, and a later press runs the start command again.
    ASSERT_TRUE(IsWindow(program.Form()));
    EXPECT_TRUE(IsWindowEnabled(program.Form())) << "Form1 takes input again after the box";
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(program.Form(), WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000,
                                  &answer),
              0)
        << "Form1 answers after the error";
    pipeline::SetLaunchFunction(&CountingLaunch);
    PostMessageW(program.Button(), BM_CLICK, 0, 0);
    EXPECT_TRUE(driver::PumpUntil([] { return launches == 3; }, kDeadline))
        << "a later press launched " << launches << " workers, not 3";
    EXPECT_EQ(FindMessageBox(ui_thread).window, nullptr) << "a later press shows no box";
}

}  // namespace

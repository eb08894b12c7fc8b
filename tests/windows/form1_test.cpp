// The window in the test's own process, for what no other process can read (the controls'
// fonts under Wine, the GDI objects it holds) or set (the launch seam), built as the program's
// entry builds it.

#include "app/windows/form1.h"

#include <windows.h>

#include <dwmapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/application_window.h"
#include "app/windows/carried_pointer.h"
#include "app/windows/iconic_preview.h"
#include "app/windows/identity.h"
#include "app/windows/label_display.h"
#include "app/windows/window_object.h"
#include "pipeline/launch.h"
#include "pipeline/pipeline.h"
#include "pipeline/system_calls.h"
#include "running_program.h"
#include "tests/gated_launch.h"

namespace {

// While set, allocations of that thread fail: the window's thread, to make its handlers fail
// and to see that reporting their errors allocates nothing.
std::atomic<DWORD> failing_thread{0};

}  // namespace

// The C runtime's heap, whose blocks the default operator new and delete of a GoogleTest DLL
// (the native build's) take too, so that a block either side allocates the other may free.
void* operator new(std::size_t size) {
    if (const DWORD failing = failing_thread.load();
        failing != 0 && failing == GetCurrentThreadId()) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size != 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}
// GCC takes the free of what an operator new returned for a mismatch, not seeing the new above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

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

// --- The system's previews -----------------------------------------------------------------

std::size_t Area(LONG width, LONG height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// A bitmap as the system's previews would get it: its size, its pixels top-down, and whether it
// came as the DIB section they take.
struct BitmapSeen {
    SIZE size{};
    bool bits_32 = false;
    std::vector<DWORD> pixels;
    int calls = 0;
    bool live_preview = false;
    std::optional<POINT> client;  // a live preview's offset of its client area
    DWORD flags = 0;

    [[nodiscard]] DWORD At(LONG x, LONG y) const {
        return pixels[Area(y, size.cx) + static_cast<std::size_t>(x)];
    }
};
BitmapSeen bitmap_seen;

void See(HBITMAP bitmap, bool live_preview) {
    DIBSECTION dib{};
    BitmapSeen& seen = bitmap_seen;
    ++seen.calls;
    seen.live_preview = live_preview;
    if (GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBits == nullptr) {
        return;
    }
    seen.size = {dib.dsBm.bmWidth, dib.dsBm.bmHeight};
    seen.bits_32 = dib.dsBm.bmBitsPixel == 32;
    const auto* bits = static_cast<const DWORD*>(dib.dsBm.bmBits);
    seen.pixels.assign(bits, bits + Area(seen.size.cx, seen.size.cy));
}

HRESULT WINAPI SeeThumbnail(HWND /*host*/, HBITMAP bitmap, DWORD /*flags*/) {
    See(bitmap, false);
    return S_OK;
}
HRESULT WINAPI SeeLivePreview(HWND /*host*/, HBITMAP bitmap, POINT* client, DWORD flags) {
    See(bitmap, true);
    bitmap_seen.client = client != nullptr ? std::optional(*client) : std::nullopt;
    bitmap_seen.flags = flags;
    return S_OK;
}
// The system told that the bitmaps it keeps are stale: how often, for which window last, and
// whether by a thread other than the window's.
struct InvalidationsSeen {
    std::atomic<int> calls{0};
    std::atomic<HWND> host{nullptr};
    DWORD window_thread = 0;
    std::atomic<bool> off_window_thread{false};
    HWND label = nullptr;     // where set, the text it showed at the last call is kept
    std::wstring label_text;  // the window's thread only
};
InvalidationsSeen invalidations_seen;

HRESULT WINAPI SeeInvalidate(HWND host) {
    invalidations_seen.host = host;
    if (GetCurrentThreadId() != invalidations_seen.window_thread) {
        invalidations_seen.off_window_thread = true;
    }
    if (invalidations_seen.label != nullptr) {
        invalidations_seen.label_text = WindowText(invalidations_seen.label);
    }
    ++invalidations_seen.calls;
    return S_OK;
}
constexpr app::IconicBitmapTarget kSeeingTarget{&SeeThumbnail, &SeeLivePreview, &SeeInvalidate};

// The pixels of the screen's rectangle area, top-down, as 0x00RRGGBB.
std::vector<DWORD> ScreenPixels(const RECT& area) {
    const LONG width = area.right - area.left;
    const LONG height = area.bottom - area.top;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC screen = GetDC(nullptr);
    const HDC copy = CreateCompatibleDC(screen);
    const HGDIOBJ before = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits);
    std::vector<DWORD> pixels(first, first + Area(width, height));
    SelectObject(copy, before);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    for (DWORD& pixel : pixels) {
        pixel &= 0x00FFFFFF;
    }
    return pixels;
}

DWORD Rgb(COLORREF colour) {
    return static_cast<DWORD>(GetRValue(colour)) << 16 |
           static_cast<DWORD>(GetGValue(colour)) << 8 | GetBValue(colour);
}

class Previews : public ::testing::Test {
protected:
    Previews() {
        invalidations_seen.calls = 0;
        invalidations_seen.window_thread = GetCurrentThreadId();
        invalidations_seen.off_window_thread = false;
        invalidations_seen.label = nullptr;
        app::SetIconicBitmapTarget(&kSeeingTarget);
    }
    ~Previews() override { app::SetIconicBitmapTarget(nullptr); }

    // Asks the application window for a bitmap as the system does, and waits until Form1 is
    // on the screen to compare with.
    const BitmapSeen& Ask(UINT message, LPARAM lparam) {
        bitmap_seen = {};
        RedrawWindow(program_.Form(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        driver::PumpFor(100ms);
        EXPECT_EQ(SendMessageW(program_.Owner(), message, 0, lparam), 0)
            << "the application window answers the preview's request with 0";
        EXPECT_EQ(bitmap_seen.calls, 1) << "the answer hands over one bitmap";
        EXPECT_TRUE(bitmap_seen.bits_32) << "the bitmap is a 32-bit DIB section";
        return bitmap_seen;
    }

    Program program_;
};

TEST_F(Previews, ThumbnailIsForm1WithinTheLargestSizeAskedAndInProportion) {
    const Box form = driver::ScreenBox(program_.Form());
    const struct {
        SIZE largest;
        SIZE expected;
    } cases[] = {
        {{400, 300}, {form.width, form.height}},  // never enlarged
        {{form.width, form.height}, {form.width, form.height}},
        {{68, 300}, {68, MulDiv(form.height, 68, form.width)}},  // the width bounds it
        {{400, 40}, {MulDiv(form.width, 40, form.height), 40}},  // the height bounds it
        {{1, 1}, {1, 1}},
    };
    for (const auto& [largest, expected] : cases) {
        SCOPED_TRACE("largest " + std::to_string(largest.cx) + "x" + std::to_string(largest.cy));
        const BitmapSeen& seen = Ask(WM_DWMSENDICONICTHUMBNAIL, MAKELPARAM(largest.cy, largest.cx));
        EXPECT_FALSE(seen.live_preview);
        EXPECT_EQ(seen.size.cx, expected.cx) << "the thumbnail's width";
        EXPECT_EQ(seen.size.cy, expected.cy) << "the thumbnail's height";
        const auto transparent = std::count_if(seen.pixels.begin(), seen.pixels.end(),
                                               [](DWORD pixel) { return pixel >> 24 != 0xFF; });
        EXPECT_EQ(transparent, 0) << "pixels of the thumbnail are not opaque";
    }
}

TEST_F(Previews, ThumbnailAtFullSizeHoldsForm1sClientAreaPixelForPixel) {
    const Box form = driver::ScreenBox(program_.Form());
    const BitmapSeen& seen = Ask(WM_DWMSENDICONICTHUMBNAIL, MAKELPARAM(1000, 1000));
    ASSERT_EQ(seen.size.cx, form.width);
    ASSERT_EQ(seen.size.cy, form.height);
    // The client area as the screen shows it; the frame is the window manager's under Wine.
    RECT client{};
    GetClientRect(program_.Form(), &client);
    MapWindowPoints(program_.Form(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    const std::vector<DWORD> screen = ScreenPixels(client);
    const Box button = driver::ClientBox(program_.Button());
    const LONG width = client.right - client.left;
    int differing = 0;
    int button_pixels_not_face = 0;
    std::string first_difference;
    for (LONG y = 0; y < client.bottom - client.top; ++y) {
        for (LONG x = 0; x < width; ++x) {
            const DWORD drawn = seen.At(x + client.left - form.left, y + client.top - form.top);
            const DWORD shown = screen[Area(y, width) + static_cast<std::size_t>(x)];
            if ((drawn & 0x00FFFFFF) != shown && differing++ == 0) {
                first_difference = std::to_string(x) + "," + std::to_string(y);
            }
            const bool in_button = x >= button.left && x < button.left + button.width &&
                                   y >= button.top && y < button.top + button.height;
            if (in_button && (drawn & 0x00FFFFFF) != Rgb(GetSysColor(COLOR_BTNFACE))) {
                ++button_pixels_not_face;
            }
        }
    }
    EXPECT_EQ(differing, 0) << differing << " pixels of Form1's client area differ from the "
                            << "screen, the first at " << first_difference;
    EXPECT_GT(button_pixels_not_face, 0) << "the thumbnail shows no button, its edge or caption";
    EXPECT_EQ(seen.At(client.left - form.left + 2, client.top - form.top + 2) & 0x00FFFFFF,
              Rgb(GetSysColor(COLOR_BTNFACE)))
        << "Form1's client area is in the button face";
    std::cout << "thumbnail " << seen.size.cx << "x" << seen.size.cy << ": " << differing
              << " client pixels differ from the screen, " << button_pixels_not_face
              << " of the button's are not the face\n";
}

TEST_F(Previews, LivePreviewIsForm1sClientAreaLaidWhereItIsAndNoLargerAtAnyPlace) {
    const HWND form = program_.Form();
    const Box designed = driver::ScreenBox(form);
    const auto origin_of = [form] {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(form, MONITOR_DEFAULTTONEAREST), &monitor);
        return POINT{monitor.rcMonitor.left, monitor.rcMonitor.top};
    };
    const Box host = driver::ScreenBox(program_.Owner());
    EXPECT_TRUE(host.left == origin_of().x && host.top == origin_of().y)
        << "the application window is at " << driver::ToString(host)
        << ", not at the top left corner of Form1's monitor";
    const LONG far_x = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const LONG far_y = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const struct {
        const char* place;
        POINT at;
        bool minimised;
        bool answered;
    } places[] = {
        {"the designed place", {designed.left, designed.top}, false, true},
        {"the far corner of the virtual screen",
         {far_x - designed.width, far_y - designed.height},
         false,
         true},
        {"off every monitor", {far_x + 30000, far_y + 30000}, false, false},
        {"the designed place, the program minimised", {designed.left, designed.top}, true, true},
    };
    for (const auto& [place, at, minimised, answered] : places) {
        SCOPED_TRACE(place);
        SetWindowPos(form, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (minimised) {
            SendMessageW(program_.Owner(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        }
        driver::PumpFor(50ms);
        RECT client{};
        GetClientRect(form, &client);
        MapWindowPoints(form, nullptr, reinterpret_cast<POINT*>(&client), 2);
        if (!answered) {
            bitmap_seen = {};
            EXPECT_EQ(SendMessageW(program_.Owner(), WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0, 0), 0);
            EXPECT_EQ(bitmap_seen.calls, 0) << "a live preview of Form1 on no monitor was sent, "
                                            << bitmap_seen.size.cx << "x" << bitmap_seen.size.cy;
            continue;
        }
        const BitmapSeen& seen = Ask(WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0);
        EXPECT_TRUE(seen.live_preview);
        const std::size_t bytes = 4 * Area(seen.size.cx, seen.size.cy);
        std::cout << place << ": live preview " << seen.size.cx << "x" << seen.size.cy << ", "
                  << bytes << " bytes\n";
        ASSERT_EQ(seen.size.cx, client.right - client.left)
            << "the live preview is not Form1's client area wide: " << bytes << " bytes";
        ASSERT_EQ(seen.size.cy, client.bottom - client.top)
            << "the live preview is not Form1's client area high: " << bytes << " bytes";
        const POINT origin = origin_of();
        ASSERT_TRUE(seen.client) << "the live preview gives no offset of its client area";
        EXPECT_TRUE(seen.client->x == client.left - origin.x &&
                    seen.client->y == client.top - origin.y)
            << "the live preview is laid at " << seen.client->x << "," << seen.client->y
            << " from the application window, not where Form1's client area is";
        EXPECT_EQ(seen.flags, static_cast<DWORD>(DWM_SIT_DISPLAYFRAME))
            << "the system is not asked to frame the client area";
        EXPECT_EQ(seen.At(2, 2), 0xFF000000 | Rgb(GetSysColor(COLOR_BTNFACE)))
            << "the live preview does not begin with Form1's client area, in the button face";
        const auto transparent = std::count_if(seen.pixels.begin(), seen.pixels.end(),
                                               [](DWORD pixel) { return pixel >> 24 != 0xFF; });
        EXPECT_EQ(transparent, 0) << "pixels of the live preview are not opaque";
        if (minimised) {
            SendMessageW(program_.Owner(), WM_SYSCOMMAND, SC_RESTORE, 0);
        }
    }
}

// How often the previews were invalidated while change ran on the window's thread, its
// messages included.
template <typename Change>
int InvalidationsBy(Change change) {
    const int before = invalidations_seen.calls;
    change();
    driver::PumpFor(100ms);
    return invalidations_seen.calls - before;
}

// A count handed over from another thread, as the consumer's are, until the label shows it. The
// window's thread runs its messages meanwhile, so that a call the worker makes to the window
// cannot hang the test.
void ShowOnLabel(HWND label, const std::string& count) {
    std::atomic<bool> handed_over{false};
    std::thread worker([&] {
        pipeline::ShowCount(count);
        handed_over = true;
    });
    EXPECT_TRUE(driver::PumpUntil([&] { return handed_over.load(); }, kDeadline))
        << "handing the count " << count << " over did not return";
    worker.join();
    EXPECT_TRUE(driver::PumpUntil(
        [&] { return WindowText(label) == std::wstring(count.begin(), count.end()); }, kDeadline))
        << "the count " << count << " never reached Label1";
}

// The two kinds of preview the system asks for, each as its request.
struct PreviewAsked {
    const char* name;
    UINT message;
    LPARAM lparam;
};
constexpr PreviewAsked kPreviewsAsked[] = {
    {"Thumbnail", WM_DWMSENDICONICTHUMBNAIL, MAKELPARAM(200, 200)},
    {"LivePreview", WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0},
};

// Names the kind in the test's listing.
void PrintTo(const PreviewAsked& asked, std::ostream* out) { *out << asked.name; }

class PreviewsAsked : public Previews, public ::testing::WithParamInterface<PreviewAsked> {};

TEST_P(PreviewsAsked, WhatForm1ShowsChangingInvalidatesThemOnceTheSystemHasAskedForOne) {
    const HWND form = program_.Form();
    const auto resize = [form](int grow) {
        const Box box = driver::ScreenBox(form);
        SetWindowPos(form, nullptr, 0, 0, box.width + grow, box.height + grow,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    EXPECT_EQ(InvalidationsBy([&] {
                  ShowOnLabel(program_.Label(), "41");
                  resize(10);
              }),
              0)
        << "a program the system never asked for a preview invalidated its previews";
    Ask(GetParam().message, GetParam().lparam);
    const Box place = driver::ScreenBox(form);
    const struct {
        const char* change;
        std::function<void()> make;
        bool once;  // else at least once
    } changes[] = {
        {"a count shown on Label1", [&] { ShowOnLabel(program_.Label(), "42"); }, true},
        {"Form1 resized", [&] { resize(-10); }, false},
        {"Form1 moved",
         [&] {
             SetWindowPos(form, nullptr, place.left + 20, place.top + 10, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         },
         false},
        {"the theme changed", [&] { SendMessageW(form, WM_THEMECHANGED, 0, 0); }, false},
        {"the system's colours changed", [&] { SendMessageW(form, WM_SYSCOLORCHANGE, 0, 0); },
         false},
        {"the density changed", [&] { ChangeDpi(form, 120); }, false},
    };
    for (const auto& [change, make, once] : changes) {
        const int seen = InvalidationsBy(make);
        if (once) {
            EXPECT_EQ(seen, 1) << change << " invalidated the previews the system keeps " << seen
                               << " times, not once";
        } else {
            EXPECT_GE(seen, 1) << change << " left the previews the system keeps stale";
        }
        if (seen > 0) {
            EXPECT_EQ(invalidations_seen.host, program_.Owner())
                << change << ": the previews invalidated are not the application window's";
        }
    }
    EXPECT_FALSE(invalidations_seen.off_window_thread)
        << "the previews were invalidated off the window's thread";
}

INSTANTIATE_TEST_SUITE_P(Previews, PreviewsAsked, ::testing::ValuesIn(kPreviewsAsked),
                         [](const auto& asked) { return std::string(asked.param.name); });

TEST_F(Previews, CountsAsFastAsALabelTakesThemInvalidateAFewTimesASecondAndTheLastOneReachesThem) {
    Ask(WM_DWMSENDICONICTHUMBNAIL, MAKELPARAM(200, 200));
    invalidations_seen.label = program_.Label();
    const int before = invalidations_seen.calls;
    const auto start = std::chrono::steady_clock::now();
    // Counts handed over every millisecond for two seconds, faster than the label takes them,
    // as the consumers of a hundred presses hand them over.
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        for (int count = 1; feeding; ++count) {
            pipeline::ShowCount(std::to_string(count));
            std::this_thread::sleep_for(1ms);
        }
    });
    driver::PumpFor(2s);
    feeding = false;
    feeder.join();
    const std::string last = "1000000";
    ShowOnLabel(program_.Label(), last);
    const int seen = invalidations_seen.calls - before;
    const auto periods = (std::chrono::steady_clock::now() - start) /
                         std::chrono::milliseconds(app::kLabelInvalidationPeriodMs);
    // The first count at once, then one a period at most, give or take a timer's tick.
    EXPECT_LE(seen, periods + 2) << seen << " invalidations in " << periods << " periods of "
                                 << app::kLabelInvalidationPeriodMs << " ms";
    EXPECT_TRUE(driver::PumpUntil(
        [&] { return invalidations_seen.label_text == std::wstring(last.begin(), last.end()); },
        kDeadline))
        << "the last count never reached the previews: Label1 showed \""
        << Narrow(invalidations_seen.label_text) << "\" at the last invalidation";
    std::cout << seen << " invalidations in " << periods << " periods of "
              << app::kLabelInvalidationPeriodMs << " ms\n";
}

// --- Message boxes -----------------------------------------------------------------------

// The message boxes of thread on the screen: its visible dialog-class windows.
std::vector<HWND> VisibleBoxes(DWORD thread) {
    std::vector<HWND> boxes;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM found) {
            if (driver::ClassName(window) == L"#32770" && IsWindowVisible(window) != 0) {
                app::CarriedPointer<std::vector<HWND>*>(found)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// A message box, with its owner, its title and its texts.
struct MessageBoxSeen {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::wstring title;
    std::wstring text;
};

MessageBoxSeen SeenBox(HWND box) {
    MessageBoxSeen seen{box, GetWindow(box, GW_OWNER), WindowText(box), {}};
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (driver::ClassName(child) == L"Static") {
            seen.text += WindowText(child);
        }
    }
    return seen;
}

struct BoxesSeen {
    MessageBoxSeen first;  // its window null when none opened
    std::size_t most_at_once = 0;
    std::size_t in_all = 0;
    bool closed = false;
};

// The watch of PumpWhileWatchingBoxes, on the watching thread.
template <typename WhileOpen>
void WatchBoxes(DWORD thread, BoxesSeen& seen, WhileOpen& while_open) {
    std::vector<HWND> boxes;
    driver::SleepUntil([&] { return !(boxes = VisibleBoxes(thread)).empty(); }, kDeadline);
    std::vector<HWND> all = boxes;
    if (!all.empty()) {
        seen.first = SeenBox(all.front());
    }
    driver::SleepUntil(
        [&] {
            seen.most_at_once = std::max(seen.most_at_once, boxes.size());
            for (const HWND box : boxes) {
                if (std::find(all.begin(), all.end(), box) == all.end()) {
                    all.push_back(box);
                }
            }
            return (boxes = VisibleBoxes(thread)).empty();
        },
        500ms);
    seen.in_all = all.size();
    if (!all.empty()) {
        while_open(all.front());
        for (const HWND box : all) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        seen.closed = driver::SleepUntil([&] { return VisibleBoxes(thread).empty(); }, kDeadline);
    }
}

// Runs the calling thread's messages while another thread watches its message boxes: from the
// first one, for half a second, how many are open at once and in all; then while_open runs with
// the first box, and every box is closed. With fail_allocations, the calling thread's
// allocations fail until while_open, or the end, clears failing_thread.
template <typename WhileOpen>
BoxesSeen PumpWhileWatchingBoxes(WhileOpen while_open, bool fail_allocations = false) {
    const DWORD thread = GetCurrentThreadId();
    BoxesSeen seen;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        // A box that does not answer in time fails the test rather than ending it.
        try {
            WatchBoxes(thread, seen, while_open);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the boxes could not be watched: " << error.what();
            for (const HWND box : VisibleBoxes(thread)) {
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
        }
        done = true;
    });
    if (fail_allocations) {
        failing_thread = thread;
    }
    driver::PumpUntil([&] { return done.load(); }, 3 * kDeadline);
    failing_thread = 0;
    watcher.join();
    return seen;
}

// An error that ends the program says which behaviour failed.
void TerminateSaying(const char* behaviour) {
    static const char* said = nullptr;
    said = behaviour;
    std::set_terminate([] {
        std::fputs(said, stderr);
        std::fputs("\n", stderr);
        std::abort();
    });
}

// Whether condition, once it holds within the deadline, goes on holding for half a second: long
// past a box's first moments, when its own loop shows it.
template <typename Condition>
bool HoldsAWhile(Condition condition) {
    return driver::SleepUntil(condition, kDeadline) &&
           !driver::SleepUntil([&] { return !condition(); }, 500ms);
}

struct MinimisedAndRestored {
    bool hidden = false;  // Form1 and the box, a while
    bool back = false;
};

// The program minimised from its taskbar button with box open, then restored, from a thread
// other than the window's.
MinimisedAndRestored MinimiseAndRestore(const Program& program, HWND box) {
    const HWND owner = program.Owner();
    const HWND form = program.Form();
    MinimisedAndRestored seen;
    SendMessageTimeoutW(owner, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_NORMAL, 5000, nullptr);
    seen.hidden = HoldsAWhile([&] {
        return IsIconic(owner) != 0 && IsWindowVisible(form) == 0 && IsWindowVisible(box) == 0;
    });
    SendMessageTimeoutW(owner, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_NORMAL, 5000, nullptr);
    seen.back = HoldsAWhile([&] {
        return IsIconic(owner) == 0 && IsWindowVisible(form) != 0 && IsWindowVisible(box) != 0;
    });
    return seen;
}

// --- An error in the click handler ----------------------------------------------------------

std::atomic<int> launches{0};

void FailingLaunch(pipeline::ThreadEntry /*entry*/) { throw std::bad_alloc(); }
void CountingLaunch(pipeline::ThreadEntry /*entry*/) { ++launches; }

TEST(ClickError, IsReportedInAMessageBoxAndTheProgramGoesOn) {
    TerminateSaying("the error of the click handler ended the program instead of being reported");
    Program program;
    pipeline::system_calls.launch.Replace(&FailingLaunch);
    PostMessageW(program.Button(), BM_CLICK, 0, 0);
    const BoxesSeen seen = PumpWhileWatchingBoxes([](HWND /*box*/) {});
    const MessageBoxSeen& box = seen.first;
    ASSERT_NE(box.window, nullptr)
        << "a click whose handler ran out of memory showed no message box";
    EXPECT_EQ(seen.in_all, 1u) << seen.in_all << " boxes opened for one error";
    EXPECT_EQ(box.title, app::ApplicationName())
        << "the box is titled as the program is: \"" << Narrow(box.title) << "\"";
    EXPECT_EQ(box.title, WindowText(program.Owner())) << "the box bears the taskbar's title";
    EXPECT_NE(box.text.find(L"std::bad_alloc"), std::wstring::npos)
        << "the box shows the error's text; it shows \"" << Narrow(box.text) << "\"";
    EXPECT_EQ(box.owner, program.Form()) << "the box is over Form1";
    EXPECT_TRUE(seen.closed) << "the box was closed";
    std::cout << "message box \"" << Narrow(box.title) << "\": \"" << Narrow(box.text) << "\"\n";

    // The window still answers, and a later press runs the start command again.
    ASSERT_TRUE(IsWindow(program.Form()));
    EXPECT_TRUE(IsWindowEnabled(program.Form())) << "Form1 takes input again after the box";
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(program.Form(), WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000,
                                  &answer),
              0)
        << "Form1 answers after the error";
    pipeline::system_calls.launch.Replace(&CountingLaunch);
    PostMessageW(program.Button(), BM_CLICK, 0, 0);
    EXPECT_TRUE(driver::PumpUntil([] { return launches == 3; }, kDeadline))
        << "a later press launched " << launches << " workers, not 3";
    EXPECT_TRUE(VisibleBoxes(GetCurrentThreadId()).empty()) << "a later press shows no box";
}

// --- Two quick presses ---------------------------------------------------------------------

// Each press launches threads that wait at a gate (gated_launch.h) the test opens only once both
// presses are back.
TEST(Presses, TwoQuickPressesReturnWhileWhatTheyLaunchedRuns) {
    Program program;
    pipeline::system_calls.launch.Replace(&gated_launch::Launch);
    SendMessageW(program.Button(), BM_CLICK, 0, 0);
    SendMessageW(program.Button(), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(program.Button())) << "Button1 takes presses after two";
    ASSERT_TRUE(gated_launch::OpenAndWaitForAll()) << "the launched threads did not end";
    const gated_launch::Gate& gate = gated_launch::TheGate();
    EXPECT_EQ(gate.launched, 6) << "two presses launch three threads each";
    EXPECT_EQ(gate.gave_up, 0)
        << "a press waited for a thread it launched: it must return while its workers run";
}

// --- Errors while a box is open ------------------------------------------------------------

// A window whose handler fails on every tick of a 1 ms timer.
class FailingTimerWindow final : public app::WindowObject {
public:
    FailingTimerWindow() {
        driver::MakeTopLevelWindow(L"FailingTimerWindow", &FailingTimerWindow::Procedure, this,
                                   true);
        SetTimer(Handle(), 1, 1, nullptr);
    }
    FailingTimerWindow(const FailingTimerWindow&) = delete;
    FailingTimerWindow& operator=(const FailingTimerWindow&) = delete;
    ~FailingTimerWindow() { DestroyHandle(); }

    std::atomic<bool> failing{true};
    std::atomic<int> ticks{0};

private:
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_TIMER) {
            ++ticks;
            // A second box is the fault the test looks for: it stops failing there, so that
            // boxes do not pile up until the stack runs out.
            if (failing && VisibleBoxes(GetCurrentThreadId()).size() < 2) {
                throw std::runtime_error("the timer's handler failed");
            }
            return 0;
        }
        return DefWindowProcW(Handle(), message, wparam, lparam);
    }
};

TEST(ErrorBox, AHandlerThatFailsOnEveryTimerMessageLeavesOneBox) {
    TerminateSaying("an error of the timer's handler ended the program");
    FailingTimerWindow window;
    const BoxesSeen seen = PumpWhileWatchingBoxes([&](HWND /*box*/) { window.failing = false; });
    EXPECT_EQ(seen.in_all, 1u) << seen.in_all << " boxes opened while every tick failed";
    EXPECT_EQ(seen.most_at_once, 1u) << seen.most_at_once << " boxes were open at once";
    EXPECT_TRUE(seen.closed) << "the box was closed";
    // The timer runs on after the box, its handler answering.
    const int ticks = window.ticks;
    EXPECT_TRUE(driver::PumpUntil([&] { return window.ticks > ticks; }, kDeadline))
        << "the window's timer stopped after the box";
    std::cout << "the failing timer ticked " << ticks << " times, " << seen.in_all
              << " box opened\n";
}

TEST(ErrorBox, EveryTextFailingWithMemoryExhaustedShowsOneBoxThatMinimisesWithTheProgram) {
    TerminateSaying("an error raised while reporting one ended the program");
    Program program;
    std::atomic<bool> feeding{true};
    std::atomic<int> fed{0};
    // Counts handed over every 5 ms, as consumers do, each long enough that its UTF-16 copy
    // takes memory of its own (a short one fits in the string itself).
    const auto text_of = [](int count) { return std::string(24, '9') + std::to_string(count); };
    const DWORD ui_thread = GetCurrentThreadId();
    std::thread feeder([&] {
        // Stopped by a second box, the fault looked for, before boxes pile up.
        while (feeding && VisibleBoxes(ui_thread).size() < 2) {
            pipeline::ShowCount(text_of(++fed));
            std::this_thread::sleep_for(5ms);
        }
    });
    MinimisedAndRestored minimised;
    const BoxesSeen seen = PumpWhileWatchingBoxes(
        [&](HWND box) {
            minimised = MinimiseAndRestore(program, box);
            feeding = false;
            failing_thread = 0;
        },
        true);
    feeding = false;
    feeder.join();
    EXPECT_EQ(seen.in_all, 1u) << seen.in_all << " boxes opened while every text failed";
    EXPECT_EQ(seen.most_at_once, 1u) << seen.most_at_once << " boxes were open at once";
    EXPECT_TRUE(minimised.hidden) << "minimising the program with the box open leaves Form1 or "
                                     "the box on the screen";
    EXPECT_TRUE(minimised.back) << "restoring the program brings back neither Form1 nor the box";
    EXPECT_TRUE(seen.closed) << "the box was closed";
    // Once the box is closed the display goes on: a count handed over then reaches the label.
    // (The texts that the failing handlers took are lost with their errors.)
    const std::string after = text_of(0);
    std::thread([&] { pipeline::ShowCount(after); }).join();
    const std::wstring expected(after.begin(), after.end());
    EXPECT_TRUE(
        driver::PumpUntil([&] { return WindowText(program.Label()) == expected; }, kDeadline))
        << "after the box Label1 shows " << Narrow(WindowText(program.Label()))
        << ", not the count handed over then, " << after;
    std::cout << fed << " counts handed over, " << seen.in_all << " box opened\n";
}

// The thread's first message box, shown or not yet.
HWND AnyBox(DWORD thread) {
    HWND box = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM found) {
            if (driver::ClassName(window) != L"#32770") {
                return TRUE;
            }
            *app::CarriedPointer<HWND*>(found) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

TEST(ErrorBox, MinimisedInItsFirstMomentsStaysHiddenUntilTheProgramIsRestored) {
    TerminateSaying("the error of the click handler ended the program instead of being reported");
    Program program;
    pipeline::system_calls.launch.Replace(&FailingLaunch);
    const DWORD ui_thread = GetCurrentThreadId();
    MinimisedAndRestored minimised;
    bool closed = false;
    std::atomic<bool> done{false};
    // As soon as the box is made, before or just after it first shows, the program is minimised
    // from its taskbar button; later restored, and the box closed.
    std::thread watcher([&] {
        HWND box = nullptr;
        driver::WaitUntil([&] { return (box = AnyBox(ui_thread)) != nullptr; }, kDeadline,
                          [] { std::this_thread::yield(); });
        if (box != nullptr) {
            minimised = MinimiseAndRestore(program, box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            closed = driver::SleepUntil([&] { return IsWindow(box) == 0; }, kDeadline);
        }
        done = true;
    });
    PostMessageW(program.Button(), BM_CLICK, 0, 0);
    driver::PumpUntil([&] { return done.load(); }, 3 * kDeadline);
    watcher.join();
    pipeline::system_calls.launch.Replace(&CountingLaunch);
    EXPECT_TRUE(minimised.hidden) << "the box minimised with the program in its first moments "
                                     "came back, or Form1 did, while the program stayed minimised";
    EXPECT_TRUE(minimised.back) << "restoring the program brings back neither Form1 nor the box";
    EXPECT_TRUE(closed) << "the box was not closed";
}

}  // namespace

#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Times a program's start-up from outside it, as a person would see it, from just before the
// fork that starts it to two moments of its top-level window titled "Test": when the X server
// maps it, and when the program has painted it. It watches the root window's children
// (SubstructureNotify) for their MapNotify, so it needs an X server with no window manager,
// which would map a frame in the window's place. Qt's windows have no background of their
// own, so a new window shows the black root through it until the program paints; painted is
// the first look (they come every half millisecond) at its centre that finds another pixel.
class ShownTimer {
public:
    explicit ShownTimer(const std::string& display);
    ShownTimer(const ShownTimer&) = delete;
    ShownTimer& operator=(const ShownTimer&) = delete;
    ~ShownTimer();

    // Whether it reached the X server and watches its root window.
    bool Ready() const { return ready_; }

    struct Times {
        double mapped_ms = 0;
        double painted_ms = 0;
    };

    // Starts program, with no arguments, on this timer's display and the xcb platform, its
    // output discarded; ends it once its window is painted. nullopt when it ended or did not
    // show and paint its window within a few seconds.
    std::optional<Times> TimeLaunch(const std::string& program);

private:
    void DiscardEvents();
    bool HasTitle(xcb_window_t window);
    std::optional<std::vector<std::uint8_t>> Pixel(xcb_drawable_t drawable, std::int16_t x,
                                                   std::int16_t y);

    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t net_wm_name_ = XCB_ATOM_NONE;
    // The bare root's colour, from a corner no window of these programs covers.
    std::vector<std::uint8_t> root_pixel_;
    bool ready_ = false;
};

}  // namespace bench

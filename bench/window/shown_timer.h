#pragma once

#include <xcb/xcb.h>

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace bench {

// Times a program's start-up from outside it, as a person would see it: from just before it is
// started to the X server mapping its top-level window titled "Test". It watches the root
// window's children (SubstructureNotify) for their MapNotify, so it needs an X server with no
// window manager, which would map a frame in the window's place. The display is DISPLAY's.
class ShownTimer {
public:
    ShownTimer();
    ShownTimer(const ShownTimer&) = delete;
    ShownTimer& operator=(const ShownTimer&) = delete;
    ~ShownTimer();

    // Starts program with no arguments and this process's environment, its output discarded;
    // ends it once its window is mapped. nullopt when it ended or did not map its window within
    // a few seconds, or the X server could not be watched.
    std::optional<double> TimeLaunchMs(const std::string& program);

private:
    bool HasTitle(xcb_window_t window);
    // When the MapNotify of the window titled "Test" arrived; nullopt when child ended first or
    // it did not come within a few seconds.
    std::optional<std::chrono::steady_clock::time_point> WaitForMap(pid_t child);

    xcb_connection_t* connection_ = nullptr;
    bool watching_ = false;
};

}  // namespace bench

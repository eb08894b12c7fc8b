#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace bench {

// Each phase runs in a process of its own (the workers never stop), starts presses sets of
// workers and lets them settle before it measures for duration, and longer while it has fewer
// than least_samples of its percentile's samples. All but the floor build the program's window
// (on the offscreen platform unless told otherwise) and press its start button. Each prints its
// figures exactly and leaves the process.

// From each Show to the label holding its text, through the window's own display.
[[noreturn]] void RunDisplayLatencyPhase(int presses, std::chrono::milliseconds duration,
                                         std::size_t least_samples);

// What the hand-overs cost the UI thread: the time it spends in them, in repaints and in all
// events, and how late a 10 ms precise timer fires meanwhile.
[[noreturn]] void RunUiLoadPhase(int presses, std::chrono::milliseconds duration,
                                 std::size_t least_samples);

// What the program's window is held against: a bare Qt event loop, no window of the program's,
// beside the pipeline benchmark's floor of bare sleeping threads.
struct FloorPhase {
    // A label that changes once a frame in the loop (FrameLabel), as the program's does when
    // counts keep coming.
    bool drawing = false;
    // The 10 ms precise timer of the UI load phase, whose lateness is printed.
    bool lag = false;
};
[[noreturn]] void RunFloorPhase(int presses, std::chrono::milliseconds duration,
                                std::size_t least_samples, const FloorPhase& floor);

// Processor time of the whole program per wall second, and how often its UI thread is woken
// for the hand-over, against the screen's frame rate; on the X display named, if one is, as
// the program runs on X11 (the X server's own work is not counted then).
[[noreturn]] void RunCpuPhase(int presses, std::chrono::milliseconds duration,
                              const std::string& x_display);

}  // namespace bench

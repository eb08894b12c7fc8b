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

// The same 10 ms precise timer in a bare Qt event loop, no window, beside the pipeline
// benchmark's floor of bare sleeping threads.
[[noreturn]] void RunLoopLagFloorPhase(int presses, std::chrono::milliseconds duration,
                                       std::size_t least_samples);

// Processor time of the whole program per wall second, and how often its UI thread is woken
// for the hand-over, against the screen's frame rate; on the X display named, if one is, as
// the program runs on X11 (the X server's own work is not counted then).
[[noreturn]] void RunCpuPhase(int presses, std::chrono::milliseconds duration,
                              const std::string& x_display);

// A bare label of the window's size whose text changes once a frame, and nothing else: what Qt
// itself needs of the UI thread to show a count that changes at the screen's rate.
[[noreturn]] void RunLabelFloorPhase(std::chrono::milliseconds duration);

}  // namespace bench

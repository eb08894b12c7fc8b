#pragma once

#include <chrono>
#include <string>

namespace bench {

// Each phase runs in a process of its own (the workers never stop), builds the program's
// window (on the offscreen platform unless told otherwise), presses start presses times and lets
// the workers settle before it measures for duration. Each prints its figures exactly and leaves
// the process.

// From each Show to the label holding its text, through the window's own display.
[[noreturn]] void RunDisplayLatencyPhase(int presses, std::chrono::milliseconds duration);

// What the hand-overs cost the UI thread: the time it spends in them, in repaints and in all
// events, and how late a 10 ms precise timer fires meanwhile.
[[noreturn]] void RunUiLoadPhase(int presses, std::chrono::milliseconds duration);

// Processor time of the whole program per wall second; on the X display named, if one is, as
// the program runs on X11 (the X server's own work is not counted then).
[[noreturn]] void RunCpuPhase(int presses, std::chrono::milliseconds duration,
                              const std::string& x_display);

}  // namespace bench

#pragma once

namespace bench {

// On the X server DISPLAY names, which has no window manager (xvfb-run's), launches the program
// and a bare Qt window holding a button and a label (bare_window.cpp) in turn, launches of each
// per run, after one of each that fills the file and font caches, and prints each run's median
// time to the window being mapped as startup_shown_median_ms_runN and
// bare_widgets_startup_shown_median_ms_runN. Leaves with 2 when a launch failed.
[[noreturn]] void RunStartupPhase(int runs, int launches);

}  // namespace bench

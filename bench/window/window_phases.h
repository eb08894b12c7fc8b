#pragma once

#include <chrono>
#include <cstddef>

namespace bench {

// What a window phase is told: it starts presses sets of workers (through the program's start
// button, or the floor's sleepers) and lets them settle, then measures for duration, and longer
// while it has fewer than least_samples of its percentile's samples. Each phase runs in a
// process of its own (the workers never stop), prints its figures exactly and leaves it.
struct WindowPhase {
    int presses = 1;
    std::chrono::milliseconds duration{0};
    std::size_t least_samples = 0;
};

// From each Show to the label holding its text, through the window's own display.
[[noreturn]] void RunDisplayLatencyPhase(const WindowPhase& phase);

// What the hand-overs cost the UI thread: the time it spends in them, and how late a 10 ms
// precise timer fires meanwhile.
[[noreturn]] void RunUiLoadPhase(const WindowPhase& phase);

// What the program's window is held against: a bare Qt event loop, no window of the program's,
// beside the pipeline benchmark's floor of bare sleeping threads, with a label that changes once
// a frame, as the program's does when counts keep coming; with lag, the UI load phase's timer.
[[noreturn]] void RunDrawingFloorPhase(const WindowPhase& phase, bool lag);

// Processor time of the whole program per wall second, and how often its UI thread is woken
// for the hand-over, against the screen's frame rate.
[[noreturn]] void RunCpuPhase(const WindowPhase& phase);

// How long a process of the window takes to end once the workers have settled, from the close
// its close button asks for to its end, seen from outside; with sleepers, the floor: a process
// of the bare sleepers alone, as many as the workers, from the moment it exits.
[[noreturn]] void RunClosePhase(const WindowPhase& phase, bool sleepers);

// On the X server DISPLAY names, which has no window manager (xvfb-run's), launches the program
// and the bare window of bare_window.cpp in turn, in this process's environment (which chooses
// the xcb platform), launches of each per run, after one of each that fills the file and font
// caches, and prints each run's median time to the window being mapped (ShownTimer) as
// startup_shown_median_ms_runN and its floor's, prefixed bare_widgets_.
[[noreturn]] void RunStartupPhase(int runs, int launches);

// Runs the program's window with presses presses for minutes minutes in this process and adds,
// once a minute, its resident memory and the list's length (as the minute ends, and the most
// seen in it, looked at ten times a second); then the verdicts on whether resident memory grew
// less than 5% after the first minute and the list stayed within its bound, with which it
// leaves the process: 0 when both held, 1 when one did not.
[[noreturn]] void RunSoak(int presses, int minutes);

}  // namespace bench

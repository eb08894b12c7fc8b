#pragma once

namespace bench {

class Report;

// Launches of the program, of an empty bare Qt window and of a bare one holding a button and a
// label, in turn, launches of each per run, on an X server of the benchmark's own, after one
// of each that fills the file and font caches. Adds each run's median times to the window
// being mapped and painted, and their ratios, suffixed _runN, then their spread over the runs.
// False when a launch failed or no X server could be had.
bool MeasureStartup(Report& report, int runs, int launches);

}  // namespace bench

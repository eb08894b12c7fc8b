#pragma once

namespace bench {

// Runs the program's window with presses presses for minutes minutes in this process and
// prints, once a minute, its resident memory and the list's length (as the minute ends, and
// the most seen in it, looked at ten times a second); at the end, whether resident memory
// grew less than 5% after the first minute and whether the list stayed within its bound.
// Leaves the process with 0 when both held, 1 when one did not.
[[noreturn]] void RunSoak(int presses, int minutes);

}  // namespace bench

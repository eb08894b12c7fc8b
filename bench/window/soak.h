#pragma once

namespace bench {

// Runs the program's window with presses presses for minutes minutes in this process and
// prints, once a minute, its resident memory and the list's length (as the minute ends, and
// the most seen in it, looked at ten times a second); at the end, whether resident memory
// grew less than 5% after the first minute and whether the list stayed within its bound.
// Leaves the process with 0 when both held, 1 when one did not.
[[noreturn]] void RunSoak(int presses, int minutes);

// The longest the list can get with presses consumers and twice as many producers: what the
// producers can append at their fastest (one item each per 50 ms) in the 325 ms a consumer
// can spend away from the list (its 300 ms pause and one 25 ms pause), that is 7 each. Once
// every consumer is draining, they take out one item each per 25 ms, as fast as twice as many
// producers can put in at their fastest, and twice as fast as they do on average.
long ListLengthBound(int presses);

}  // namespace bench

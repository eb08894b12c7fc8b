#pragma once

#include <chrono>

namespace pipeline {

// How a sleep waits on Windows. The default timer tick is 15.625 ms, and a plain sleep is
// rounded up to it: a 25 ms pause would last about 31 ms.
enum class SleepMechanism {
    // A waitable timer of high resolution (Windows 10 1803 and later), exact to well under a
    // millisecond whatever the tick.
    kHighResolutionTimer,
    // An ordinary sleep, with the tick raised to 1 ms for the rest of the process's life.
    kOneMillisecondTick,
};

// The high-resolution timer wherever the system could make one.
SleepMechanism ChooseSleepMechanism(bool high_resolution_timer_made);

// The mechanism SystemSleep uses on the calling thread.
SleepMechanism ThreadSleepMechanism();

// Sleeps for at least duration with the given mechanism.
void SleepWith(SleepMechanism mechanism, std::chrono::milliseconds duration);

}  // namespace pipeline

#pragma once

namespace bench {

// Processor time used so far by all threads of this process, in seconds.
double ProcessCpuSeconds();

// Resident memory of this process, in KiB.
double ResidentKiB();

// Processors this process may run on (its affinity mask).
long UsableCores();

// From this many usable cores on, the processors carry thousands of presses: below it only the
// figures of the fewest presses are targets.
inline constexpr long kManyCores = 12;

// The most presses a phase runs for each usable core. Each 1000 presses keep about one core busy,
// and beyond this the presses themselves take longer than a phase may run: on 2 cores 3000
// presses were all started within a minute, 8000 not in five.
inline constexpr long kMostPressesPerCore = 2000;

// Whether presses sets of three workers fit in what the program's reserve of thread ids
// (pipeline/thread_reserve.h) leaves, given every thread of the machine and of this user now, so
// that no launch of the phase is passed over, and the usable cores can start them
// (kMostPressesPerCore); if not, says so on standard error, as program.
bool RoomForPresses(const char* program, int presses);

}  // namespace bench

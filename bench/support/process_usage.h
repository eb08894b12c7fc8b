#pragma once

namespace bench {

// Processor time used so far by all threads of this process, in seconds.
double ProcessCpuSeconds();

// Resident memory of this process, in KiB.
double ResidentKiB();

// Processors this process may run on (its affinity mask).
long UsableCores();

// Phases of more presses than this run, and are judged, from kManyCores usable cores on only:
// each 1000 presses keep about one core busy, and on 2 cores 3000 presses were all started
// within a minute, 8000 not in five.
inline constexpr int kMostPressesOnFewCores = 1000;
inline constexpr long kManyCores = 12;
bool CoresCarry(int presses);

// Whether presses sets of three workers fit in what the program's reserve of thread ids
// (pipeline/thread_reserve.h) leaves, given every thread of the machine and of this user now, so
// that no launch of the phase is passed over; if not, says so on standard error, as program.
bool RoomForPresses(const char* program, int presses);

}  // namespace bench

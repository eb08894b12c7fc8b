#pragma once

namespace bench {

// Processor time used so far by all threads of this process, in seconds.
double ProcessCpuSeconds();

// Processor time used so far by the calling thread, in seconds.
double ThreadCpuSeconds();

// Context switches of this process so far: waits it chose (sleeps, lock waits) and
// preemptions.
struct ContextSwitches {
    long voluntary = 0;
    long involuntary = 0;
};
ContextSwitches ProcessContextSwitches();

// Resident memory of this process, in KiB.
double ResidentKiB();

// Threads of this process now.
long ThreadCount();

// Thread ids still free for this process to take: the least of what the system's pid limit,
// its thread limit and this user's limit of processes leave, given every thread that runs now.
long SpareThreadIds();

// Thread ids a phase of thousands of presses leaves to the rest of the machine beyond its own:
// a machine out of them fails every other program's forks too.
inline constexpr long kSpareThreadIds = 4000;

// The most presses a phase runs for each usable core. Each 1000 presses keep about one core busy,
// and beyond this the presses themselves take longer than a phase may run: on 2 cores 3000
// presses were all started within a minute, 8000 not in five.
inline constexpr long kMostPressesPerCore = 2000;

// Whether presses sets of three workers would leave kSpareThreadIds, and the usable cores can
// start them (kMostPressesPerCore); if not, says so on standard error, as program.
bool RoomForPresses(const char* program, int presses);

// Processors this process may run on (its affinity mask).
long UsableCores();

// Processors online, as the standard library sees them.
long OnlineCores();

}  // namespace bench

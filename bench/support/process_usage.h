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

// Processors this process may run on (its affinity mask).
long UsableCores();

// Processors online, as the standard library sees them.
long OnlineCores();

}  // namespace bench

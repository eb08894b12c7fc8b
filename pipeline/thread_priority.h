#pragma once

namespace pipeline {

// Gives the calling thread, a worker, its priority relative to the thread that launched it.
//
// On Linux, two nice steps lower (19 at most): about two thirds of a normal thread's share of a
// busy processor, enough for the window's thread to go first when it wakes, and the fair
// scheduler starves no one for it. And the batch policy: a worker waking from its pause must
// not preempt the thread running on its processor, since with thousands of workers that thread
// is often one holding the list's lock, and every worker wanting the lock meanwhile falls
// asleep on it; batch threads wait for the running one to block, which a worker does within
// microseconds, and the window's thread still preempts them. Only a launcher of the normal
// policy has its workers moved to batch: one at SCHED_IDLE, or real-time, was put there on
// purpose, and its workers keep that policy.
//
// On Windows, the normal priority: Windows runs the highest ready priority alone, so a worker
// below normal would stall while other programs keep every core busy, holding locks the window
// waits on. Elsewhere a thread of the normal policy has no priority of its own to lower.
//
// Where the system refuses a step (a nice value already at 19, a policy it may not leave, as
// SCHED_IDLE for an unprivileged user, a profile that denies the call), the worker keeps what it
// has and runs on. Each platform has its own definition.
void SetWorkerPriority();

}  // namespace pipeline

#pragma once

namespace pipeline {

// Gives the calling thread, a worker, its priority relative to the process's own: a little
// below the normal one where the scheduler shares a busy processor fairly, so that the window's
// thread goes first, and the normal one where priorities are strict. On Linux it also keeps the
// worker from preempting a running thread when it wakes. Leaves the priority as it is where the
// system refuses. Each platform has its own definition.
void SetWorkerPriority();

}  // namespace pipeline

#pragma once

namespace pipeline {

// Puts the calling thread below the normal priority, relative to the process's own, so that
// when every processor is busy the window's thread is not kept waiting behind the workers.
// Leaves the priority as it is where the system refuses. Each platform has its own definition.
void LowerThreadPriority();

}  // namespace pipeline

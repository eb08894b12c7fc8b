#include "pipeline/thread_priority.h"

#include <windows.h>

namespace pipeline {

void LowerThreadPriority() {
    // Relative to the process's priority class, as Windows defines thread priorities.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace pipeline

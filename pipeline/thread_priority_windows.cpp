#include "pipeline/thread_priority.h"

#include <windows.h>

namespace pipeline {

void SetWorkerPriority() {
    // Not below normal: see the declaration.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace pipeline

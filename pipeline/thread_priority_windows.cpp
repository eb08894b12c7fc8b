#include "pipeline/thread_priority.h"

#include <windows.h>

namespace pipeline {

void SetWorkerPriority() {
    // Unlike Linux's fair share, Windows runs the highest ready priority alone: a worker below
    // normal would stall while other programs keep every core busy, holding locks the window
    // waits on.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace pipeline

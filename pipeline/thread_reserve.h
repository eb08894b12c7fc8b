#pragma once

#include "pipeline/thread_id_reading.h"

namespace pipeline {

// How many more threads may start while leaving the rest of the machine a reserve of ids under
// every limit: an eighth of the smallest limit, never fewer than 1,000. Pressing start could
// otherwise take the machine's last thread ids, leaving no program able to start. A group's
// limit takes the same share: it is the one that binds a session (systemd's TasksMax) or a
// container, and what is left in it is all its other programs have.
long ThreadsToSpare(const ThreadIdUse& use);

// ThreadsToSpare of the reading in place (system_calls.thread_id_use).
long ThreadsToSpareNow();

}  // namespace pipeline

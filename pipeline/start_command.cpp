#include "pipeline/start_command.h"

#include <system_error>

#include "pipeline/item_list.h"
#include "pipeline/launch.h"
#include "pipeline/random.h"
#include "pipeline/thread_reserve.h"
#include "pipeline/workers.h"

namespace pipeline {

void StartCommand() {
    Reseed(ClockSeed());
    SetRunFlag();
    ReplaceWithEmpty();
    long spare = ThreadsToSpareNow();
    for (ThreadEntry entry : {&Consumer, &Producer1, &Producer2}) {
        if (spare-- <= 0) {
            continue;  // fails as a launch the system refuses does
        }
        try {
            LaunchDetached(entry);
        } catch (const std::system_error&) {
            // Passed over, as start_command.h says.
        }
    }
}

}  // namespace pipeline

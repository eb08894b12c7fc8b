/*
 * Works out how many threads may still start from one reading of counts against four limits, zero
 * when the reserve is already eaten into.
 */
#include "pipeline/thread_reserve.h"

#include <algorithm>

#include "pipeline/system_calls.h"

namespace pipeline {
namespace {

constexpr long kSmallestReserve = 1000;
constexpr long kReserveShare = 8;

}  // namespace

long ThreadsToSpare(const ThreadIdUse& use) {
    const long smallest =
        std::min({use.pid_limit, use.machine_limit, use.user_limit, use.group_limit});
    // A smallest limit of 4,000 keeps 1,000, since its eighth is only 500; one of 32,000 keeps
    // 4,000.
    const long reserve = std::max(kSmallestReserve, smallest / kReserveShare);
    // The limit with the least room left need not be the smallest, so this minimum is taken
    // separately.
    const long room =
        std::min({use.pid_limit - use.machine_threads, use.machine_limit - use.machine_threads,
                  use.user_limit - use.user_threads, use.group_limit - use.group_tasks});
    return std::max(0L, room - reserve);
}

long ThreadsToSpareNow() { return ThreadsToSpare(system_calls.thread_id_use()); }

}  // namespace pipeline

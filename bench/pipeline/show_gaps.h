#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// All stamps here are steady-clock nanoseconds of one consumer, in order.

// Each gap between two consecutive Shows within a drain, less the 25 ms pause.
std::vector<double> ItemGapOvershootsMs(const std::vector<std::int64_t>& shows);

// The time from the end of each drain to the next count check, less the 300 ms pause.
// item_pause_ends: when each 25 ms pause returned, right before its removal; the last one of a
// drain is followed by the removal that emptied the list. cycle_pause_ends: when each 300 ms
// pause returned, right before its count check.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the names say which is which at every call.
std::vector<double> CyclePauseOvershootsMs(const std::vector<std::int64_t>& item_pause_ends,
                                           const std::vector<std::int64_t>& cycle_pause_ends);

}  // namespace bench

#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// All stamps here are steady-clock nanoseconds of one consumer, in order.

// The gaps between consecutive Shows, split into those within a drain and those between two.
struct ShowGaps {
    // Each gap within a drain, less the 25 ms pause.
    std::vector<double> item_overshoot_ms;
    // Each gap from the last Show of a drain to the first of the next, less the 25 ms pause and
    // the 300 ms one, and less 300 ms more for each count check between that found nothing.
    std::vector<double> cycle_overshoot_ms;
};

ShowGaps SplitShowGaps(const std::vector<std::int64_t>& shows);

// The time from the end of each drain to the next count check, less the 300 ms pause.
struct CyclePauses {
    std::vector<double> overshoot_ms;
    // Count checks that found nothing to drain.
    long empty_checks = 0;
};

// item_pause_ends: when each 25 ms pause returned, right before its removal; the last one of a
// drain is followed by the removal that emptied the list. cycle_pause_ends: when each 300 ms
// pause returned, right before its count check.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the names say which is which at every call.
CyclePauses MatchCyclePauses(const std::vector<std::int64_t>& item_pause_ends,
                             const std::vector<std::int64_t>& cycle_pause_ends);

}  // namespace bench

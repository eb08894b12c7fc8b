#include "bench/pipeline/show_gaps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace bench {
namespace {

constexpr double kItemPauseMs = 25;
constexpr double kCyclePauseMs = 300;
// Halfway between a gap within a drain and the shortest gap between drains.
constexpr double kDrainSplitMs = kItemPauseMs + kCyclePauseMs / 2;

double Milliseconds(std::int64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

}  // namespace

ShowGaps SplitShowGaps(const std::vector<std::int64_t>& shows) {
    ShowGaps gaps;
    for (std::size_t i = 1; i < shows.size(); ++i) {
        const double gap = Milliseconds(shows[i] - shows[i - 1]);
        if (gap < kDrainSplitMs) {
            gaps.item_overshoot_ms.push_back(gap - kItemPauseMs);
            continue;
        }
        const double beyond = gap - kItemPauseMs - kCyclePauseMs;
        const double empty_checks = std::max(0.0, std::round(beyond / kCyclePauseMs));
        gaps.cycle_overshoot_ms.push_back(beyond - empty_checks * kCyclePauseMs);
    }
    return gaps;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the names say which is which at every call.
CyclePauses MatchCyclePauses(const std::vector<std::int64_t>& item_pause_ends,
                             const std::vector<std::int64_t>& cycle_pause_ends) {
    CyclePauses pauses;
    auto item = item_pause_ends.begin();
    for (std::size_t i = 1; i < cycle_pause_ends.size(); ++i) {
        const std::int64_t previous_check = cycle_pause_ends[i - 1];
        const std::int64_t check = cycle_pause_ends[i];
        // The last item pause between the two checks, if any, ended the drain.
        std::int64_t drain_end = 0;
        bool drained = false;
        for (; item != item_pause_ends.end() && *item < check; ++item) {
            if (*item > previous_check) {
                drain_end = *item;
                drained = true;
            }
        }
        if (drained) {
            pauses.overshoot_ms.push_back(Milliseconds(check - drain_end) - kCyclePauseMs);
        } else {
            ++pauses.empty_checks;
        }
    }
    return pauses;
}

}  // namespace bench

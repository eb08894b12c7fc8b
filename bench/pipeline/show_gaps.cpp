#include "bench/pipeline/show_gaps.h"

#include <cstddef>

namespace bench {
namespace {

constexpr double kItemPauseMs = 25;
constexpr double kCyclePauseMs = 300;
// Halfway between a gap within a drain and the shortest gap between drains.
constexpr double kDrainSplitMs = kItemPauseMs + kCyclePauseMs / 2;

double Milliseconds(std::int64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

}  // namespace

std::vector<double> ItemGapOvershootsMs(const std::vector<std::int64_t>& shows) {
    std::vector<double> overshoots;
    for (std::size_t i = 1; i < shows.size(); ++i) {
        if (const double gap = Milliseconds(shows[i] - shows[i - 1]); gap < kDrainSplitMs) {
            overshoots.push_back(gap - kItemPauseMs);
        }
    }
    return overshoots;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the names say which is which at every call.
std::vector<double> CyclePauseOvershootsMs(const std::vector<std::int64_t>& item_pause_ends,
                                           const std::vector<std::int64_t>& cycle_pause_ends) {
    std::vector<double> overshoots;
    auto item = item_pause_ends.begin();
    for (std::size_t i = 1; i < cycle_pause_ends.size(); ++i) {
        // The last item pause between the two checks, if any, ended the drain.
        std::int64_t drain_end = 0;
        for (; item != item_pause_ends.end() && *item < cycle_pause_ends[i]; ++item) {
            if (*item > cycle_pause_ends[i - 1]) {
                drain_end = *item;
            }
        }
        if (drain_end != 0) {
            overshoots.push_back(Milliseconds(cycle_pause_ends[i] - drain_end) - kCyclePauseMs);
        }
    }
    return overshoots;
}

}  // namespace bench

/*
 * Picks a nearest-rank percentile from a sorted copy of the values.
 */
#include "bench/support/percentile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace bench {

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    // Fraction 0 gives rank 0, raised to 1, the smallest value.
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace bench

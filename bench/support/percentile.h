#pragma once

#include <vector>

namespace bench {

// The nearest-rank percentile, fraction from 0 to 1; 0 for no values. With three runs, 0.5 is
// the middle one.
double Percentile(std::vector<double> values, double fraction);

}  // namespace bench

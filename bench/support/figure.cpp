#include "bench/support/figure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace bench {

void PrintFigure(const Figure& figure, bool exact) {
    if (exact) {
        std::printf("%s %.17g %s\n", figure.name.c_str(), figure.value, figure.unit.c_str());
    } else if (figure.unit == "count" || figure.unit == "bool" ||
               std::fabs(figure.value) >= 10000) {
        std::printf("%s %.0f %s\n", figure.name.c_str(), figure.value, figure.unit.c_str());
    } else {
        std::printf("%s %.4g %s\n", figure.name.c_str(), figure.value, figure.unit.c_str());
    }
    std::fflush(stdout);
}

void PrintSample(const std::string& name, double value, const std::string& unit) {
    PrintFigure({std::string(kSamplePrefix) + name, value, unit}, true);
}

std::optional<Figure> ParseFigure(std::string_view line) {
    std::istringstream in{std::string(line)};
    Figure figure;
    std::string value;
    if (!(in >> figure.name >> value >> figure.unit)) {
        return std::nullopt;
    }
    char* end = nullptr;
    figure.value = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return figure;
}

}  // namespace bench

/*
 * Writes figures as text lines, rounded for people or exact for another process, and parses such
 * lines back.
 */
#include "bench/support/figure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace bench {

void PrintFigure(const Figure& figure) {
    // From 10000 up, %.4g would switch to an exponent.
    const bool whole =
        figure.unit == "count" || figure.unit == "bool" || std::fabs(figure.value) >= 10000;
    std::printf(whole ? "%s %.0f %s\n" : "%s %.4g %s\n", figure.name.c_str(), figure.value,
                figure.unit.c_str());
    std::fflush(stdout);
}

void PrintExact(const std::string& name, double value, const std::string& unit) {
    // 17 significant digits bring a finite double back unchanged through ParseFigure.
    std::printf("%s %.17g %s\n", name.c_str(), value, unit.c_str());
}

void PrintSample(const std::string& name, double value, const std::string& unit) {
    PrintExact(std::string(kSamplePrefix) + name, value, unit);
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
    // strtod leaves end at the start when it finds no number, and at the tail of text such as 12x;
    // both are rejected.
    if (end == value.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return figure;
}

}  // namespace bench

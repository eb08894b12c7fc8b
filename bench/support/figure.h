#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bench {

// One line of the benchmark's output: `name value unit`.
struct Figure {
    std::string name;
    double value = 0;
    std::string unit;
};

// Writes the figure to standard output, rounded for reading.
void PrintFigure(const Figure& figure);

// Writes a figure with every digit: how a phase speaks to the run that started it.
void PrintExact(const std::string& name, double value, const std::string& unit);

// What a phase names the lines that carry one sample each, for the run that started it to pool
// across phases: `sample_NAME value unit`.
inline constexpr std::string_view kSamplePrefix = "sample_";

void PrintSample(const std::string& name, double value, const std::string& unit);

std::optional<Figure> ParseFigure(std::string_view line);

}  // namespace bench

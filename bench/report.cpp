/*
 * Collects a benchmark's figures in a map keyed by name, printing each one as it is added. Run
 * fills the map from a child program's output, AddMean and AddRatio derive new figures from those
 * already there, and AddVerdicts compares the results with their bounds. Derivations look names up
 * at the time of the call, so what they need must be added first.
 */
#include "bench/report.h"

#include <cstdio>
#include <utility>

#include "bench/phase_runner.h"
#include "bench/process_usage.h"

namespace bench {

Report::Report(std::string program) : program_(std::move(program)) {}

void Report::Add(const Figure& figure) {
    PrintFigure(figure);
    // A name added again replaces the earlier figure, so lookups see the latest value.
    figures_[figure.name] = figure;
}

void Report::AddCores() {
    Add({"cores", static_cast<double>(UsableCores()), "count"});
    Add({"cores_online", static_cast<double>(OnlineCores()), "count"});
}

const Figure* Report::Find(const std::string& name) const {
    const auto found = figures_.find(name);
    return found == figures_.end() ? nullptr : &found->second;
}

bool Report::Run(const char* path, const std::vector<std::string>& words, const Naming& naming) {
    const auto lines = RunProgram(path, words);
    if (!lines) {
        std::string command;
        for (const auto& word : words) {
            command += command.empty() ? "" : " ";
            command += word;
        }
        std::fprintf(stderr, "%s: %s failed\n", program_.c_str(), command.c_str());
        return false;
    }
    for (const auto& line : *lines) {
        auto figure = ParseFigure(line);
        if (!figure) {
            std::fprintf(stderr, "%s: stray output: %s\n", program_.c_str(), line.c_str());
            // Figures from the lines before a stray one stay in the report.
            return false;
        }
        // With prefix "floor_" and suffix "_run1", cpu_per_wall becomes floor_cpu_per_wall_run1,
        // the form of name that AddMean looks up.
        std::string name = naming.prefix;
        name += figure->name;
        name += naming.suffix;
        figure->name = std::move(name);
        Add(*figure);
    }
    return true;
}

void Report::AddMean(const std::string& name, const std::vector<std::string>& suffixes) {
    double sum = 0;
    std::string unit;
    for (const auto& suffix : suffixes) {
        const Figure* figure = Find(name + suffix);
        if (figure == nullptr) {
            return;
        }
        sum += figure->value;
        unit = figure->unit;
    }
    Add({name, sum / static_cast<double>(suffixes.size()), unit});
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its figures.
void Report::AddRatio(const std::string& name, const std::string& numerator,
                      const std::string& denominator) {
    const Figure* top = Find(numerator);
    const Figure* bottom = Find(denominator);
    // A zero denominator adds no ratio, and a target on that ratio then counts as missed.
    if (top != nullptr && bottom != nullptr && bottom->value > 0) {
        Add({name, top->value / bottom->value, "ratio"});
    }
}

int Report::AddVerdicts(std::span<const Target> targets) {
    int met = 0;
    int missed = 0;
    for (const Target& target : targets) {
        const Figure* figure = Find(target.name);
        // The unrounded value is compared: 1.25004 prints as 1.25 but misses a bound of 1.25. A
        // figure that was never added misses too.
        const bool ok = figure != nullptr && figure->value <= target.bound;
        Add({std::string("target_") + target.name, target.bound, target.unit});
        Add({std::string("met_") + target.name, ok ? 1.0 : 0.0, "bool"});
        (ok ? met : missed) += 1;
    }
    Add({"targets_met", static_cast<double>(met), "count"});
    Add({"targets_missed", static_cast<double>(missed), "count"});
    return missed;
}

}  // namespace bench

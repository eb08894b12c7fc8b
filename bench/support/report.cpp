#include "bench/support/report.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "bench/support/percentile.h"
#include "bench/support/phase_runner.h"
#include "bench/support/process_usage.h"

namespace bench {
namespace {

struct Output {
    std::vector<Figure> figures;
    Samples samples;
};

// Splits a phase's lines into its figures and its samples; nullopt at a stray line.
std::optional<Output> Parse(const std::vector<std::string>& lines, const std::string& program) {
    Output output;
    for (const auto& line : lines) {
        auto figure = ParseFigure(line);
        if (!figure) {
            std::fprintf(stderr, "%s: stray output: %s\n", program.c_str(), line.c_str());
            return std::nullopt;
        }
        if (figure->name.starts_with(kSamplePrefix)) {
            output.samples[figure->name.substr(kSamplePrefix.size())].push_back(figure->value);
        } else {
            output.figures.push_back(std::move(*figure));
        }
    }
    return output;
}

std::string Named(const Report::Naming& naming, const std::string& name) {
    return naming.prefix + name + naming.suffix;
}

}  // namespace

std::optional<bool> ParseCheck(const std::vector<std::string>& args) {
    bool check = false;
    for (const auto& arg : args) {
        if (arg != "--check") {
            return std::nullopt;
        }
        check = true;
    }
    return check;
}

int ExitStatus(bool broken, bool check, int missed) {
    if (broken) {
        return 2;
    }
    return check && missed > 0 ? 1 : 0;
}

std::string FigureName(std::initializer_list<std::string_view> parts) {
    std::string name;
    for (const auto part : parts) {
        name += part;
    }
    return name;
}

std::vector<std::string> RunSuffixes(int runs) {
    std::vector<std::string> suffixes;
    for (int run = 1; run <= runs; ++run) {
        suffixes.push_back("_run" + std::to_string(run));
    }
    return suffixes;
}

Report::Report(std::string program) : program_(std::move(program)) {}

void Report::Add(const Figure& figure) {
    PrintFigure(figure);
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

std::optional<Samples> Report::Run(const Phase& phase) {
    auto outputs = RunTogether({phase});
    if (!outputs) {
        return std::nullopt;
    }
    return std::move(outputs->front());
}

std::optional<std::vector<Samples>> Report::RunTogether(const std::vector<Phase>& phases) {
    std::vector<Command> commands;
    commands.reserve(phases.size());
    for (const auto& phase : phases) {
        commands.push_back({phase.path, phase.words});
    }
    const auto lines = bench::RunTogether(commands);
    if (!lines) {
        std::string command;
        for (const auto& word : phases.front().words) {
            command += command.empty() ? "" : " ";
            command += word;
        }
        std::fprintf(stderr, "%s: %s%s failed\n", program_.c_str(), command.c_str(),
                     phases.size() > 1 ? " (or one beside it)" : "");
        return std::nullopt;
    }
    // Sums and counts of each figure, by its name as added, in the order first seen.
    std::vector<std::pair<Figure, int>> sums;
    std::vector<Samples> samples;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        auto output = Parse((*lines)[i], program_);
        if (!output) {
            return std::nullopt;
        }
        for (const auto& figure : output->figures) {
            const std::string name = Named(phases[i].naming, figure.name);
            const auto found = std::find_if(sums.begin(), sums.end(), [&name](const auto& sum) {
                return sum.first.name == name;
            });
            if (found == sums.end()) {
                sums.push_back({{name, figure.value, figure.unit}, 1});
            } else {
                found->first.value += figure.value;
                ++found->second;
            }
        }
        samples.push_back(std::move(output->samples));
    }
    for (auto& [figure, count] : sums) {
        figure.value /= count;
        Add(figure);
    }
    return samples;
}

void Report::AddSpread(const std::string& name, const std::vector<std::string>& suffixes) {
    std::vector<double> values;
    std::string unit;
    for (const auto& suffix : suffixes) {
        const Figure* figure = Find(name + suffix);
        if (figure == nullptr) {
            return;
        }
        values.push_back(figure->value);
        unit = figure->unit;
    }
    Add({name, Percentile(values, 0.5), unit});
    Add({name + "_min", Percentile(values, 0), unit});
    Add({name + "_max", Percentile(values, 1), unit});
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its figures.
void Report::AddRatio(const std::string& name, const std::string& numerator,
                      const std::string& denominator) {
    const Figure* top = Find(numerator);
    const Figure* bottom = Find(denominator);
    if (top != nullptr && bottom != nullptr && bottom->value > 0) {
        Add({name, top->value / bottom->value, "ratio"});
    }
}

int Report::AddVerdicts(const std::vector<Target>& targets) {
    int met = 0;
    int missed = 0;
    for (const Target& target : targets) {
        const Figure* figure = Find(target.name);
        const bool ok = figure != nullptr && (target.at_least ? figure->value >= target.bound
                                                              : figure->value <= target.bound);
        Add({"target_" + target.name, target.bound, target.unit});
        Add({"met_" + target.name, ok ? 1.0 : 0.0, "bool"});
        (ok ? met : missed) += 1;
    }
    Add({"targets_met", static_cast<double>(met), "count"});
    Add({"targets_missed", static_cast<double>(missed), "count"});
    return missed;
}

}  // namespace bench

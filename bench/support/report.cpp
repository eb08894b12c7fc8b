/*
 * Runs phases in processes of their own, turns their printed lines into figures and samples, and
 * judges the figures against targets. Report::RunTogether sorts each line one of two ways: samples
 * go back to the caller for pooling, while figures are averaged by name and pass through Add,
 * which prints and keeps them. Ratios, spreads and verdicts look figures up by name, so they must
 * come after the runs they draw on. Failures along the way set broken_, which Verdicts turns into
 * the exit status.
 */
#include "bench/support/report.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <utility>

#include "bench/support/process_usage.h"

namespace bench {
namespace {

// Rounded for reading.
void PrintFigure(const Figure& figure) {
    // %.4g would turn 12346 into 1.235e+04, so large values are printed without decimals instead.
    const bool whole =
        figure.unit == "count" || figure.unit == "bool" || std::fabs(figure.value) >= 10000;
    std::printf(whole ? "%s %.0f %s\n" : "%s %.4g %s\n", figure.name.c_str(), figure.value,
                figure.unit.c_str());
    std::fflush(stdout);
}

std::optional<Figure> ParseFigure(const std::string& line) {
    std::istringstream in(line);
    Figure figure;
    return in >> figure.name >> figure.value >> figure.unit ? std::optional(figure) : std::nullopt;
}

}  // namespace

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Five values at 0.5 give ceil(2.5) = 3, the third smallest. Fraction 0 gives rank 0, which
    // the clamp raises to 1, the minimum.
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::optional<bool> ParseCheck(const std::vector<std::string>& args, const char* usage) {
    bool check = false;
    for (const auto& arg : args) {
        if (arg == "-h" || arg == "--help") {
            std::printf("%s", usage);
            std::exit(0);  // NOLINT(concurrency-mt-unsafe): no other thread runs yet.
        }
        if (arg != "--check") {
            std::fprintf(stderr, "%s", usage);
            return std::nullopt;
        }
        check = true;
    }
    return check;
}

void Pool(Samples& into, const Samples& from, const std::string& prefix) {
    for (const auto& [name, values] : from) {
        // Values are appended, so repeated runs of a phase build one list, and the prefix keeps
        // phases that share a sample name apart.
        auto& pooled = into[prefix + name];
        pooled.insert(pooled.end(), values.begin(), values.end());
    }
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

Report::Report(std::string program) : program_(std::move(program)) {
    Add({"cores", static_cast<double>(UsableCores()), "count"});
}

void Report::Add(const Figure& figure) {
    PrintFigure(figure);
    // emplace keeps the first value, so a repeated name is printed but not stored, and Verdicts
    // then returns 2.
    if (!figures_.emplace(figure.name, figure).second) {
        std::fprintf(stderr, "%s: %s measured twice\n", program_.c_str(), figure.name.c_str());
        broken_ = true;
    }
}

double Report::Value(const std::string& name) const {
    const auto found = figures_.find(name);
    // Ordered comparisons with NaN are false, so a missing figure neither meets a target nor
    // yields a ratio.
    return found == figures_.end() ? std::nan("") : found->second.value;
}

std::optional<std::vector<Samples>> Report::RunTogether(const std::vector<Phase>& phases) {
    const bool skipped = std::any_of(phases.begin(), phases.end(), [this](const Phase& phase) {
        return phase.room_for_presses > 0 &&
               !RoomForPresses(program_.c_str(), phase.room_for_presses);
    });
    std::vector<Command> commands;
    std::transform(phases.begin(), phases.end(), std::back_inserter(commands),
                   [](const Phase& phase) { return phase.command; });
    // A phase without room is skipped, not failed: no command of the group starts and broken_
    // stays as it was.
    const auto lines = skipped ? std::nullopt : bench::RunTogether(commands);
    if (!lines) {
        if (!skipped) {
            broken_ = true;
            std::string words;
            for (const auto& word : phases.front().command) {
                words += " " + word;
            }
            std::fprintf(stderr, "%s:%s failed%s\n", program_.c_str(), words.c_str(),
                         phases.size() > 1 ? " (or one beside it)" : "");
        }
        return std::nullopt;
    }
    // Sums and counts of each figure, by its name as added.
    std::map<std::string, std::pair<Figure, int>> sums;
    std::vector<Samples> samples(phases.size());
    for (std::size_t i = 0; i < phases.size(); ++i) {
        for (const auto& line : (*lines)[i]) {
            auto figure = ParseFigure(line);
            if (!figure) {
                std::fprintf(stderr, "%s: stray output: %s\n", program_.c_str(), line.c_str());
                broken_ = true;
                // Nothing has been added yet, so a stray line discards the figures of the whole
                // group.
                return std::nullopt;
            }
            if (figure->name.starts_with(kSamplePrefix)) {
                samples[i][figure->name.substr(kSamplePrefix.size())].push_back(figure->value);
                continue;
            }
            figure->name = phases[i].prefix + figure->name + phases[i].suffix;
            // Figures that end up with the same full name are averaged: two phases that print 1
            // and 3 under it add one figure of 2. The unit comes from the first.
            auto& [sum, count] =
                sums.try_emplace(figure->name, Figure{figure->name, 0, figure->unit}, 0)
                    .first->second;
            sum.value += figure->value;
            ++count;
        }
    }
    for (auto& [name, sum] : sums) {
        Add({name, sum.first.value / sum.second, sum.first.unit});
    }
    return samples;
}

std::optional<Samples> Report::Run(const Phase& phase) {
    auto samples = RunTogether({phase});
    return samples ? std::optional<Samples>(std::move(samples->front())) : std::nullopt;
}

std::optional<Samples> Report::RunTurned(std::vector<Phase> phases,
                                         const std::vector<std::string>& runs,
                                         const std::vector<Ratio>& ratios) {
    Samples pooled;
    for (const auto& run : runs) {
        for (auto& phase : phases) {
            phase.suffix = run;
            const auto samples = Run(phase);
            if (!samples) {
                return std::nullopt;
            }
            Pool(pooled, *samples, phase.prefix);
        }
        // Rotating the order spreads any advantage of place: phases A, B, C run as A B C, then B C
        // A, then C A B.
        std::rotate(phases.begin(), phases.begin() + 1, phases.end());
        for (const auto& ratio : ratios) {
            AddRatio({ratio.name + run, ratio.numerator + run, ratio.denominator + run});
        }
    }
    // The median is of the ratios of single runs, not a ratio of medians.
    for (const auto& ratio : ratios) {
        AddSpread(ratio.name, runs);
    }
    return pooled;
}

void Report::AddSpread(const std::string& name, const std::vector<std::string>& runs) {
    std::vector<double> values;
    for (const auto& run : runs) {
        values.push_back(Value(name + run));
        // One missing run drops the whole spread, which also keeps NaN out of the sort in
        // Percentile.
        if (std::isnan(values.back())) {
            return;
        }
    }
    // Every name was found above, so operator[] inserts nothing here; runs must not be empty, as
    // front() needs a first entry.
    const std::string unit = figures_[name + runs.front()].unit;
    // Values 1.1, 1.3 and 1.2 add 1.2 as name, 1.1 as _min and 1.3 as _max.
    Add({name, Percentile(values, 0.5), unit});
    Add({name + "_min", Percentile(values, 0), unit});
    Add({name + "_max", Percentile(values, 1), unit});
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its figures.
void Report::AddSpreads(const std::vector<std::string>& names,
                        const std::vector<std::string>& runs) {
    for (const auto& name : names) {
        AddSpread(name, runs);
    }
}

void Report::AddRatio(const Ratio& ratio) {
    const double top = Value(ratio.numerator);
    const double bottom = Value(ratio.denominator);
    if (!std::isnan(top) && bottom > 0) {
        Add({ratio.name, top / bottom, "ratio"});
    }
}

int Report::Verdicts(const std::vector<Target>& targets, bool check) {
    int met = 0;
    for (const Target& target : targets) {
        const double value = Value(target.name);
        const bool ok = target.at_least ? value >= target.bound : value <= target.bound;
        Add({"target_" + target.name, target.bound, target.unit});
        Add({"met_" + target.name, ok ? 1.0 : 0.0, "bool"});
        met += ok ? 1 : 0;
    }
    const auto missed = static_cast<int>(targets.size()) - met;
    Add({"targets_met", static_cast<double>(met), "count"});
    Add({"targets_missed", static_cast<double>(missed), "count"});
    // Checked after the last Add, since a repeated name there can still set broken_. A broken run
    // gives 2 with or without check; missed targets give 1 only with it.
    if (broken_) {
        return 2;
    }
    return check && missed > 0 ? 1 : 0;
}

}  // namespace bench

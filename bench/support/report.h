#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/phase_runner.h"

namespace bench {

// One line of the benchmark's output: `name value unit`.
struct Figure {
    std::string name;
    double value = 0;
    std::string unit;
};

// A bound on a figure: the most it may be, or with at_least the least.
struct Target {
    std::string name;
    double bound = 0;
    std::string unit;
    bool at_least = false;
};

// The nearest-rank percentile, fraction from 0 to 1; 0 for no values. With three runs, 0.5 is
// the middle one.
double Percentile(std::vector<double> values, double fraction);

// Samples a phase printed one per line, pooled by name (without the sample prefix).
using Samples = std::map<std::string, std::vector<double>>;

// Adds the samples of from to into, each name prefixed.
void Pool(Samples& into, const Samples& from, const std::string& prefix = "");

// A benchmark's own words: none, or --check, which makes a missed target fail the run. -h or
// --help writes usage to standard output and leaves with 0; anything else writes it to standard
// error and gives nullopt.
std::optional<bool> ParseCheck(const std::vector<std::string>& args, const char* usage);

// A figure's name from its parts, in order.
std::string FigureName(std::initializer_list<std::string_view> parts);

// The suffixes of runs 1 to runs of one phase: _run1, _run2, ...
std::vector<std::string> RunSuffixes(int runs);

// The figures of one benchmark run: printed as they come, kept to derive ratios and verdicts.
class Report {
public:
    // program names the benchmark in its messages.
    explicit Report(std::string program);

    // A name given twice breaks the run: two measurements cannot both be the figure.
    void Add(const Figure& figure);
    // NaN when there is no such figure.
    double Value(const std::string& name) const;

    // A program to run in a process of its own, what goes before and after the name of each
    // figure it prints, and the presses it starts when they need RoomForPresses.
    struct Phase {
        Command command;
        std::string prefix;
        std::string suffix;
        int room_for_presses = 0;
    };

    // Runs the phases all at once and adds for each name the mean of the figures so named;
    // returns each phase's samples. nullopt if one failed or printed a stray line (the run is
    // then broken), or was skipped for want of room.
    std::optional<std::vector<Samples>> RunTogether(const std::vector<Phase>& phases);
    std::optional<Samples> Run(const Phase& phase);

    // numerator / denominator, each name without the run's suffix when given to RunTurned.
    struct Ratio {
        std::string name;
        std::string numerator;
        std::string denominator;
    };

    // Runs phases back to back once for each of runs, suffixed with the run, the order turned by
    // one each run so that a drift in the machine's own load weighs on all alike; adds each
    // ratio for each run, then the spread of each. Returns the samples of all, named as their
    // phases' figures are prefixed; nullopt as Run.
    std::optional<Samples> RunTurned(std::vector<Phase> phases,
                                     const std::vector<std::string>& runs,
                                     const std::vector<Ratio>& ratios);

    // Adds the median of the figures named name + each run's suffix, as name, with their least
    // and greatest as name_min and name_max; nothing if one is missing.
    void AddSpread(const std::string& name, const std::vector<std::string>& runs);
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its figures.
    void AddSpreads(const std::vector<std::string>& names, const std::vector<std::string>& runs);
    // Nothing if either is missing.
    void AddRatio(const Ratio& ratio);

    // Adds target_ and met_ lines for each target, then targets_met and targets_missed; returns
    // the exit status: 2 when a phase broke, 1 when checking and a target was missed, else 0.
    int Verdicts(const std::vector<Target>& targets, bool check);

private:
    std::string program_;
    std::map<std::string, Figure> figures_;
    bool broken_ = false;
};

}  // namespace bench

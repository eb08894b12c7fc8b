#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/figure.h"

namespace bench {

// A bound on a figure: the most it may be, or with at_least the least.
struct Target {
    std::string name;
    double bound = 0;
    std::string unit;
    bool at_least = false;
};

// Samples a phase printed one per line, pooled by name (without the sample prefix).
using Samples = std::map<std::string, std::vector<double>>;

// A benchmark's own words: none, or --check, which makes a missed target fail the run. nullopt
// for anything else.
std::optional<bool> ParseCheck(const std::vector<std::string>& args);

// What a benchmark exits with: 2 when something broke, 1 when checking and a target was missed.
int ExitStatus(bool broken, bool check, int missed);

// A figure's name from its parts, in order.
std::string FigureName(std::initializer_list<std::string_view> parts);

// The suffixes of runs 1 to runs of one phase: _run1, _run2, ...
std::vector<std::string> RunSuffixes(int runs);

// The figures of one benchmark run: printed as they come, kept to derive ratios and verdicts.
class Report {
public:
    // program names the benchmark in its messages.
    explicit Report(std::string program);

    void Add(const Figure& figure);

    // Adds how many cores the run may use and how many the machine has online.
    void AddCores();
    const Figure* Find(const std::string& name) const;

    // What goes before and after the name of each figure a phase prints.
    struct Naming {
        std::string prefix;
        std::string suffix;
    };

    // A phase: a program to run in a process of its own, its name first among words.
    struct Phase {
        std::string path;
        std::vector<std::string> words;
        Naming naming;
    };

    // Runs the phase and adds its figures, named as its naming says; returns its samples. nullopt
    // if it failed or printed a stray line.
    std::optional<Samples> Run(const Phase& phase);

    // Runs the phases side by side, all at once, and adds for each naming the mean of each figure
    // over the phases named so; returns each phase's samples, in order.
    std::optional<std::vector<Samples>> RunTogether(const std::vector<Phase>& phases);

    // Adds the median of the figures named name + each suffix, as name, with their least and
    // greatest as name_min and name_max; nothing if one is missing.
    void AddSpread(const std::string& name, const std::vector<std::string>& suffixes);

    // Adds numerator / denominator as name, if both are there.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its figures.
    void AddRatio(const std::string& name, const std::string& numerator,
                  const std::string& denominator);

    // Adds target_ and met_ lines for each target, then targets_met and targets_missed.
    // Returns how many were missed.
    int AddVerdicts(const std::vector<Target>& targets);

private:
    std::string program_;
    std::map<std::string, Figure> figures_;
};

}  // namespace bench

#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "bench/figure.h"

namespace bench {

// A target for a machine of two cores; every one is an upper bound.
struct Target {
    const char* name;
    double bound;
    const char* unit;
};

// The figures of one benchmark run: printed as they come, kept to derive ratios and verdicts.
class Report {
public:
    // program names the benchmark in its messages.
    explicit Report(std::string program);

    void Add(const Figure& figure);

    // Adds how many cores the run may use and how many the machine has online.
    void AddCores();
    const Figure* Find(const std::string& name) const;

    // What goes before and after the name of each figure a program prints.
    struct Naming {
        std::string prefix;
        std::string suffix;
    };

    // Runs the program at path with words (its name first) in a process of its own and adds
    // its figures, named as naming says. False if it failed or printed a stray line.
    bool Run(const char* path, const std::vector<std::string>& words, const Naming& naming);

    // Adds the mean of the figures named name + each suffix, as name; nothing if one is missing.
    void AddMean(const std::string& name, const std::vector<std::string>& suffixes);

    // Adds numerator / denominator as name, if both are there.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its figures.
    void AddRatio(const std::string& name, const std::string& numerator,
                  const std::string& denominator);

    // Adds target_ and met_ lines for each target, then targets_met and targets_missed.
    // Returns how many were missed.
    int AddVerdicts(std::span<const Target> targets);

private:
    std::string program_;
    std::map<std::string, Figure> figures_;
};

}  // namespace bench

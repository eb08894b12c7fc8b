// Measures the worker pipeline against a floor of bare threads that only sleep the same sleeps,
// in one run. Prints one figure per line as `name value unit`; each target is the median of its
// phase's runs, printed with their least and greatest. bench/README.md tells each figure.

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/pipeline/load_phase.h"
#include "bench/support/phase_runner.h"
#include "bench/support/process_usage.h"
#include "bench/support/report.h"
#include "pipeline/system_calls.h"

namespace {

using bench::FigureName;
using bench::Percentile;
using bench::Report;
using bench::Workers;

constexpr const char* kUsage =
    "usage: pipeline_bench [--check]\n"
    "  measures and reports; exits 0 unless something broke, or with --check 1 when a target\n"
    "  is missed\n";

constexpr int kRuns = 3;
// One-press phases of each kind run side by side, so that a run gathers its samples in the
// time one phase takes.
constexpr int kSideBySide = 10;
// The least samples a run pools for each percentile that is a target.
constexpr std::size_t kLeastSamples = 3000;
constexpr int kLoadPresses[] = {10, 100};
// How far the pipeline's item pauses may overshoot beyond the floor's, at the 99th percentile.
constexpr double kItemP99OverFloorMs = 0.2;
// Thousands of presses, as holding Enter on the button gives in minutes; 8000 presses run
// 24,001 threads, and each of them takes one of the system's thread ids. The fewest give the
// start command's figures too.
constexpr int kScaleRuns = 5;
constexpr int kScalePresses[] = {1000, 3000, 8000};
// A run whose consumers showed fewer than this of the items appended no longer kept up.
constexpr double kCollapsedBelow = 0.8;

// The reserve's reading without what it reads of the control groups and the pid namespace, all
// in /proc/self and /sys/fs/cgroup: those are refused, and tried again once a second.
void RefuseGroupAndNamespaceReadings() {
    pipeline::system_calls.open_file.Replace([](const char* path) {
        const std::string_view file(path);
        if (file.starts_with("/proc/self/") || file.starts_with("/sys/fs/cgroup")) {
            errno = ENOENT;
            return -1;
        }
        return open(path, O_RDONLY | O_CLOEXEC);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    });
    pipeline::system_calls.read_link.Replace([](const char*, char*, std::size_t) -> ssize_t {
        errno = ENOENT;
        return -1;
    });
}

// `--phase pipeline|bare_reading|floor|busy PRESSES [MIN_ITEM_GAPS]`: one load phase, in this
// process; bare_reading is the pipeline whose reserve reads the kernel's and the user's limits
// alone, busy the pipeline beside busy loops.
int RunPhaseHere(const std::vector<std::string>& args) {
    bench::BecomePhase();
    const int presses = args.size() >= 2 ? std::atoi(args[1].c_str()) : 0;
    if (args.size() > 3 || presses <= 0 ||
        (args[0] != "pipeline" && args[0] != "bare_reading" && args[0] != "floor" &&
         args[0] != "busy")) {
        return 2;
    }
    if (args[0] == "bare_reading") {
        RefuseGroupAndNamespaceReadings();
    }
    // Processes of their own: their processor time is not the phase's.
    std::optional<bench::BusyLoops> busy;
    if (args[0] == "busy") {
        busy.emplace(bench::kBusyLoops);
    }
    bench::RunLoadPhase(args[0] == "floor" ? Workers::kFloor : Workers::kPipeline, presses,
                        args.size() == 3 ? std::strtoul(args[2].c_str(), nullptr, 10) : 0);
    bench::LeavePhase();
}

// The figures of all but the pipeline prefixed with their kind; thousands of presses need room.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its phase.
Report::Phase Phase(const std::string& kind, int presses, std::size_t min_item_gaps = 0) {
    bench::Command command{bench::SelfPath(), "--phase", kind, std::to_string(presses)};
    if (min_item_gaps > 0) {
        command.push_back(std::to_string(min_item_gaps));
    }
    return {command, kind == "pipeline" ? "" : kind + "_", "",
            presses >= kScalePresses[0] ? presses : 0};
}

// One press, kSideBySide phases of the pipeline and as many of the floor all at once, each
// going on until its share of kLeastSamples gaps within drains has been seen, their samples
// pooled by kind.
void MeasureOnePress(Report& report, const std::string& run) {
    std::vector<Report::Phase> phases;
    for (const char* kind : {"pipeline", "floor"}) {
        for (int i = 0; i < kSideBySide; ++i) {
            phases.push_back(Phase(kind, 1, (kLeastSamples + kSideBySide - 1) / kSideBySide));
            phases.back().suffix = run;
        }
    }
    const auto samples = report.RunTogether(phases);
    if (!samples) {
        return;
    }
    for (std::size_t first = 0; first < phases.size(); first += kSideBySide) {
        bench::Samples pooled;
        for (std::size_t i = first; i < first + kSideBySide; ++i) {
            bench::Pool(pooled, (*samples)[i]);
        }
        for (const std::string name : {"item_interval_overshoot", "cycle_pause_overshoot"}) {
            const auto& values = pooled[name + "_ms"];
            const std::string named = phases[first].prefix + name;
            report.Add({FigureName({named, "_median_ms", run}), Percentile(values, 0.5), "ms"});
            report.Add({FigureName({named, "_p99_ms", run}), Percentile(values, 0.99), "ms"});
            report.Add({FigureName({named, "_samples", run}), static_cast<double>(values.size()),
                        "count"});
        }
    }
    report.AddRatio(
        {"cpu_ratio_vs_floor_k1" + run, "cpu_per_wall_k1" + run, "floor_cpu_per_wall_k1" + run});
}

// Adds how many of the runs fell below kCollapsedBelow Shows per item appended.
void AddCollapsedRuns(Report& report, const std::string& prefix, const std::string& k,
                      const std::vector<std::string>& runs) {
    int collapsed = 0;
    for (const auto& run : runs) {
        // NaN, from a run that showed nothing, counts too.
        collapsed +=
            report.Value(FigureName({prefix, "shows_per_appended_item", k, run})) >= kCollapsedBelow
                ? 0
                : 1;
    }
    report.Add({prefix + "collapsed_runs" + k, static_cast<double>(collapsed), "count"});
}

// The start command's figures, from the phases of the fewest presses: the median of their
// medians and the 99th percentile over the presses of all runs together, each with the least
// and greatest of single runs.
void AddStartCommand(Report& report, const std::string& prefix, const std::string& k,
                     const std::vector<double>& durations) {
    report.Add({prefix + "start_command_median_ms",
                report.Value(prefix + "start_command_median_ms" + k), "ms"});
    report.Add({prefix + "start_command_p99_ms", Percentile(durations, 0.99), "ms"});
    for (const char* name : {"start_command_median_ms", "start_command_p99_ms"}) {
        for (const char* end : {"_min", "_max"}) {
            report.Add({FigureName({prefix, name, end}),
                        report.Value(FigureName({prefix, name, k, end})), "ms"});
        }
    }
    report.Add({prefix + "start_command_samples", static_cast<double>(durations.size()), "count"});
}

// presses sets of workers, kScaleRuns times: the pipeline and its floor back to back, beyond
// the fewest presses the pipeline beside busy loops too, whose figures are judged there only,
// and at the fewest the pipeline with the reserve's bare reading, for the start command's cost
// of reading the groups. False once a phase broke or was skipped.
bool MeasureScale(Report& report, int presses) {
    const auto runs = bench::RunSuffixes(kScaleRuns);
    const std::string k = "_k" + std::to_string(presses);
    const bool fewest = presses == kScalePresses[0];
    std::vector<Report::Phase> phases = {Phase("pipeline", presses), Phase("floor", presses)};
    std::vector<Report::Ratio> ratios = {
        {"cpu_ratio_vs_floor" + k, "cpu_per_wall" + k, "floor_cpu_per_wall" + k}};
    std::vector<std::string> prefixes = {"", "floor_"};
    if (fewest) {
        phases.push_back(Phase("bare_reading", presses));
        ratios.push_back({"start_command_ratio_vs_bare_reading" + k, "start_command_median_ms" + k,
                          "bare_reading_start_command_median_ms" + k});
    } else {
        phases.push_back(Phase("busy", presses));
        ratios.push_back(
            {"busy_cpu_ratio_vs_floor" + k, "busy_cpu_per_wall" + k, "floor_cpu_per_wall" + k});
        prefixes.emplace_back("busy_");
    }
    auto pooled = report.RunTurned(phases, runs, ratios);
    if (!pooled) {
        return false;
    }
    for (const auto& prefix : prefixes) {
        for (const char* name :
             {"cpu_per_wall", "shows_per_appended_item", "start_command_median_ms",
              "start_command_p99_ms", "rss_per_press_kib"}) {
            report.AddSpread(FigureName({prefix, name, k}), runs);
        }
        AddCollapsedRuns(report, prefix, k, runs);
        if (fewest) {
            AddStartCommand(report, prefix, k, (*pooled)[prefix + "start_command_ms"]);
        }
    }
    if (fewest) {
        report.AddSpreads(
            {"bare_reading_start_command_median_ms" + k, "bare_reading_start_command_p99_ms" + k},
            runs);
        AddStartCommand(report, "bare_reading_", k, (*pooled)["bare_reading_start_command_ms"]);
    }
    return true;
}

std::vector<bench::Target> Targets(const Report& report, const std::vector<int>& measured) {
    std::vector<bench::Target> targets = {
        {"item_interval_overshoot_median_ms", 0.2, "ms"},
        {"item_interval_overshoot_p99_ms",
         report.Value("floor_item_interval_overshoot_p99_ms") + kItemP99OverFloorMs, "ms"},
        {"cycle_pause_overshoot_median_ms", 0.3, "ms"},
        {"cpu_ratio_vs_floor_k1", 1.5, "ratio"},
        {"cpu_ratio_vs_floor_k10", 1.25, "ratio"},
        {"cpu_ratio_vs_floor_k100", 1.25, "ratio"},
    };
    for (const int presses : measured) {
        const std::string k = "_k" + std::to_string(presses);
        targets.push_back({"cpu_ratio_vs_floor" + k, 1.25, "ratio"});
        if (presses == kScalePresses[0]) {
            targets.push_back({"start_command_median_ms", 0.5, "ms"});
            targets.push_back({"start_command_p99_ms", 3.0, "ms"});
            targets.push_back({"start_command_ratio_vs_bare_reading" + k, 1.1, "ratio"});
            targets.push_back({"rss_per_press_kib" + k, 48, "KiB"});
        } else {
            targets.push_back({"collapsed_runs" + k, 0, "count"});
            targets.push_back({"busy_collapsed_runs" + k, 0, "count"});
        }
        if (presses == kScalePresses[std::size(kScalePresses) - 1]) {
            targets.push_back({"shows_per_appended_item" + k, 0.95, "ratio", true});
            targets.push_back({"start_command_p99_ms" + k, 3.0, "ms"});
        }
    }
    return targets;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--phase") {
        return RunPhaseHere({args.begin() + 1, args.end()});
    }
    const auto check = bench::ParseCheck(args, kUsage);
    if (!check) {
        return 2;
    }
    Report report("pipeline_bench");
    const auto runs = bench::RunSuffixes(kRuns);
    for (const auto& run : runs) {
        MeasureOnePress(report, run);
    }
    for (const std::string prefix : {"", "floor_"}) {
        for (const char* name : {"item_interval_overshoot", "cycle_pause_overshoot"}) {
            for (const char* figure : {"_median_ms", "_p99_ms", "_samples"}) {
                report.AddSpread(prefix + name + figure, runs);
            }
        }
    }
    report.AddSpread("cpu_ratio_vs_floor_k1", runs);
    for (const int presses : kLoadPresses) {
        const std::string k = "_k" + std::to_string(presses);
        report.RunTurned(
            {Phase("pipeline", presses), Phase("floor", presses)}, runs,
            {{"cpu_ratio_vs_floor" + k, "cpu_per_wall" + k, "floor_cpu_per_wall" + k}});
        report.AddSpreads({"cpu_per_wall" + k, "floor_cpu_per_wall" + k}, runs);
    }
    // The most presses last: a machine short of thread ids skips them alone.
    std::vector<int> measured;
    const auto scale_start = std::chrono::steady_clock::now();
    for (const int presses : kScalePresses) {
        if (bench::CoresCarry(presses) && MeasureScale(report, presses)) {
            measured.push_back(presses);
        }
    }
    report.Add(
        {"scale_phases_seconds",
         std::chrono::duration<double>(std::chrono::steady_clock::now() - scale_start).count(),
         "s"});
    return report.Verdicts(Targets(report, measured), *check);
}

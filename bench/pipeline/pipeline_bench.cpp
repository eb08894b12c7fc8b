// Measures the worker pipeline against a floor of bare threads that only sleep the same
// sleeps, side by side in one run. Prints one figure per line as `name value unit`; each
// target figure is the median of three runs of its phase (five from 1000 presses on), with its
// least and greatest.
//
//   pipeline_bench           measure and report; exits 0 unless something broke
//   pipeline_bench --check   the same, but exits 1 when a target is missed

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/pipeline/load_phase.h"
#include "bench/pipeline/start_command_phase.h"
#include "bench/support/percentile.h"
#include "bench/support/phase_runner.h"
#include "bench/support/process_usage.h"
#include "bench/support/report.h"

namespace {

using bench::Report;
using bench::Workers;

constexpr int kRuns = 3;
// One-press phases of each kind run side by side, so that a run gathers its samples in the
// time one phase takes.
constexpr int kSideBySide = 10;
// The least samples a run pools for each percentile that is a target.
constexpr std::size_t kLeastSamples = 3000;
constexpr int kStartPresses = 1000;
constexpr int kLoadPresses[] = {10, 100};
// How far the pipeline's item pauses may overshoot beyond the floor's, at the 99th percentile.
constexpr double kItemP99OverFloorMs = 0.2;
// Thousands of presses, as holding Enter on the button gives in minutes; 8000 presses run
// 24,001 threads, and each of them takes one of the system's thread ids.
constexpr int kScaleRuns = 5;
constexpr int kScalePresses[] = {1000, 3000, 8000};
// Another processor-heavy job, as a build on two other cores is.
constexpr int kBusyLoops = 2;
// A run whose consumers showed fewer than this of the items appended no longer kept up.
constexpr double kCollapsedBelow = 0.8;
// From this many cores on, the processors carry thousands of presses: below it only the
// figures of the fewest presses are targets.
constexpr long kManyCores = 12;

const char* KindName(Workers workers) {
    return workers == Workers::kPipeline ? "pipeline" : "floor";
}

std::string Prefix(Workers workers) { return workers == Workers::kFloor ? "floor_" : ""; }

std::optional<Workers> ParseKind(std::string_view text) {
    if (text == "pipeline") {
        return Workers::kPipeline;
    }
    if (text == "floor") {
        return Workers::kFloor;
    }
    return std::nullopt;
}

// `--phase load KIND PRESSES [MIN_ITEM_GAPS]` or `--phase start KIND PRESSES`: one phase, in
// this process.
int RunPhaseHere(const std::vector<std::string>& args) {
    if (args.size() != 3 && !(args.size() == 4 && args[0] == "load")) {
        return 2;
    }
    const auto workers = ParseKind(args[1]);
    const int presses = std::atoi(args[2].c_str());
    if (!workers || presses <= 0) {
        return 2;
    }
    if (args[0] == "load") {
        bench::LoadPhase phase;
        phase.workers = *workers;
        phase.presses = presses;
        phase.min_item_gaps = args.size() == 4 ? std::strtoul(args[3].c_str(), nullptr, 10) : 0;
        bench::RunLoadPhase(phase);
    } else if (args[0] == "start") {
        bench::RunStartCommandPhase(*workers, presses);
    } else {
        return 2;
    }
    // The workers never stop and their state is never torn down: leave without unwinding.
    std::fflush(stdout);
    std::_Exit(0);
}

// The pipeline and its floor in the order of a run, turned each run so that a drift in the
// machine's own load weighs on both alike.
std::vector<Workers> BackToBack(bool floor_first) {
    return floor_first ? std::vector{Workers::kFloor, Workers::kPipeline}
                       : std::vector{Workers::kPipeline, Workers::kFloor};
}

// One phase in a process of its own; the floor's figures prefixed, all of them suffixed.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its phase.
Report::Phase Phase(const char* phase, Workers workers, int presses, const std::string& suffix,
                    const std::string& extra = "") {
    std::vector<std::string> words{"pipeline_bench", "--phase", phase, KindName(workers),
                                   std::to_string(presses)};
    if (!extra.empty()) {
        words.push_back(extra);
    }
    return {"/proc/self/exe", words, {Prefix(workers), suffix}};
}

void AddPercentiles(Report& report, const std::string& name, const std::vector<double>& values,
                    const std::string& suffix) {
    report.Add({name + "_median_ms" + suffix, bench::Percentile(values, 0.5), "ms"});
    report.Add({name + "_p99_ms" + suffix, bench::Percentile(values, 0.99), "ms"});
}

// Adds the pooled timing of the Shows of one kind of worker from a one-press run.
void AddShowTiming(Report& report, const std::string& prefix, const bench::Samples& pooled,
                   const std::string& suffix) {
    const auto pool = [&pooled](const char* name) {
        const auto found = pooled.find(name);
        return found == pooled.end() ? std::vector<double>{} : found->second;
    };
    const auto items = pool("item_interval_overshoot_ms");
    AddPercentiles(report, prefix + "item_interval_overshoot", items, suffix);
    report.Add(
        {prefix + "item_interval_gaps" + suffix, static_cast<double>(items.size()), "count"});
    const auto cycles = pool("cycle_pause_overshoot_ms");
    AddPercentiles(report, prefix + "cycle_pause_overshoot", cycles, suffix);
    report.Add({prefix + "cycle_pauses" + suffix, static_cast<double>(cycles.size()), "count"});
    AddPercentiles(report, prefix + "show_cycle_gap_overshoot", pool("show_cycle_gap_overshoot_ms"),
                   suffix);
}

// One press, kSideBySide phases of the pipeline and as many of the floor all at once, each
// going on until its share of kLeastSamples gaps within drains has been seen.
bool MeasureOnePress(Report& report, const std::string& suffix) {
    const auto gaps = std::to_string((kLeastSamples + kSideBySide - 1) / kSideBySide);
    std::vector<Report::Phase> phases;
    for (const Workers workers : {Workers::kPipeline, Workers::kFloor}) {
        for (int i = 0; i < kSideBySide; ++i) {
            phases.push_back(Phase("load", workers, 1, suffix, gaps));
        }
    }
    const auto samples = report.RunTogether(phases);
    if (!samples) {
        return false;
    }
    for (const Workers workers : {Workers::kPipeline, Workers::kFloor}) {
        bench::Samples pooled;
        const std::size_t first = workers == Workers::kPipeline ? 0 : kSideBySide;
        for (std::size_t i = first; i < first + kSideBySide; ++i) {
            for (const auto& [name, values] : (*samples)[i]) {
                pooled[name].insert(pooled[name].end(), values.begin(), values.end());
            }
        }
        AddShowTiming(report, Prefix(workers), pooled, suffix);
    }
    report.AddRatio("cpu_ratio_vs_floor_k1" + suffix, "cpu_per_wall_k1" + suffix,
                    "floor_cpu_per_wall_k1" + suffix);
    return true;
}

// One start command phase of each kind; returns the pipeline's durations.
std::optional<std::vector<double>> MeasureStartCommand(Report& report, const std::string& suffix) {
    std::vector<double> pipeline_durations;
    for (const Workers workers : {Workers::kPipeline, Workers::kFloor}) {
        const auto samples = report.Run(Phase("start", workers, kStartPresses, suffix));
        if (!samples) {
            return std::nullopt;
        }
        const auto found = samples->find("start_command_ms");
        const auto durations = found == samples->end() ? std::vector<double>{} : found->second;
        AddPercentiles(report, Prefix(workers) + "start_command", durations, suffix);
        if (workers == Workers::kPipeline) {
            pipeline_durations = durations;
        }
    }
    return pipeline_durations;
}

// Adds the median and the 99th percentile of the start command over one phase's presses.
void AddStartCommand(Report& report, const std::string& prefix, const bench::Samples& samples,
                     const std::string& suffix) {
    const auto found = samples.find("start_command_ms");
    AddPercentiles(report, prefix + "start_command",
                   found == samples.end() ? std::vector<double>{} : found->second, suffix);
}

// Adds how many of the runs fell below kCollapsedBelow Shows per item appended.
void AddCollapsedRuns(Report& report, const std::string& prefix, const std::string& k,
                      const std::vector<std::string>& runs) {
    int collapsed = 0;
    for (const auto& run : runs) {
        const bench::Figure* shows =
            report.Find(bench::FigureName({prefix, "shows_per_appended_item", k, run}));
        collapsed += shows == nullptr || shows->value < kCollapsedBelow ? 1 : 0;
    }
    report.Add({prefix + "collapsed_runs" + k, static_cast<double>(collapsed), "count"});
}

// presses sets of workers, kScaleRuns times: pipeline and floor back to back, the order turned
// each run, then the pipeline beside kBusyLoops busy loops. False once a phase broke or there
// were not the thread ids for it (skipped then says so).
bool MeasureScale(Report& report, int presses, bool& skipped) {
    const auto runs = bench::RunSuffixes(kScaleRuns);
    const std::string k = "_k" + std::to_string(presses);
    bool floor_first = false;
    for (const auto& run : runs) {
        for (const Workers workers : BackToBack(floor_first)) {
            skipped = !bench::RoomForPresses("pipeline_bench", presses);
            const auto samples =
                skipped ? std::nullopt : report.Run(Phase("load", workers, presses, run));
            if (!samples) {
                return false;
            }
            AddStartCommand(report, Prefix(workers), *samples, k + run);
        }
        floor_first = !floor_first;
        const std::string k_run = k + run;
        report.AddRatio("cpu_ratio_vs_floor" + k_run, "cpu_per_wall" + k_run,
                        "floor_cpu_per_wall" + k_run);
    }
    for (const auto& run : runs) {
        skipped = !bench::RoomForPresses("pipeline_bench", presses);
        if (skipped) {
            return false;
        }
        auto phase = Phase("load", Workers::kPipeline, presses, run);
        phase.naming.prefix = "busy_";
        const bench::BusyLoops busy(kBusyLoops);
        const auto samples = report.Run(phase);
        if (!samples) {
            return false;
        }
        AddStartCommand(report, "busy_", *samples, k + run);
    }
    for (const char* prefix : {"", "floor_", "busy_"}) {
        for (const char* name :
             {"cpu_per_wall", "shows_per_appended_item", "shows_per_second", "appended_per_second",
              "start_command_median_ms", "start_command_p99_ms", "rss_per_press_kib"}) {
            report.AddSpread(std::string(prefix) + name + k, runs);
        }
    }
    report.AddSpread("cpu_ratio_vs_floor" + k, runs);
    AddCollapsedRuns(report, "", k, runs);
    AddCollapsedRuns(report, "busy_", k, runs);
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: pipeline_bench [--check]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--phase") {
        return RunPhaseHere({args.begin() + 1, args.end()});
    }
    const auto check = bench::ParseCheck(args);
    if (!check) {
        return Usage();
    }

    Report report("pipeline_bench");
    report.AddCores();
    const auto runs = bench::RunSuffixes(kRuns);

    bool broken = false;
    for (const auto& run : runs) {
        broken |= !MeasureOnePress(report, run);
    }
    for (const char* prefix : {"", "floor_"}) {
        for (const char* name :
             {"item_interval_overshoot_median_ms", "item_interval_overshoot_p99_ms",
              "item_interval_gaps", "cycle_pause_overshoot_median_ms",
              "cycle_pause_overshoot_p99_ms", "show_cycle_gap_overshoot_median_ms",
              "show_cycle_gap_overshoot_p99_ms"}) {
            report.AddSpread(std::string(prefix) + name, runs);
        }
    }
    report.AddSpread("cpu_ratio_vs_floor_k1", runs);

    // Pipeline and floor back to back in each run, the order turned each time, so that a drift
    // in the machine's own load weighs on both alike.
    for (const int presses : kLoadPresses) {
        const std::string k = "_k" + std::to_string(presses);
        bool floor_first = false;
        for (const auto& run : runs) {
            for (const Workers workers : BackToBack(floor_first)) {
                broken |= !report.Run(Phase("load", workers, presses, run));
            }
            floor_first = !floor_first;
            const std::string k_run = k + run;
            report.AddRatio("cpu_ratio_vs_floor" + k_run, "cpu_per_wall" + k_run,
                            "floor_cpu_per_wall" + k_run);
        }
        for (const char* name : {"cpu_per_wall", "floor_cpu_per_wall", "cpu_ratio_vs_floor"}) {
            report.AddSpread(name + k, runs);
        }
    }

    // The start command's 99th percentile is taken over the presses of all runs together; its
    // least and greatest are those of single runs.
    std::vector<double> start_durations;
    for (const auto& run : runs) {
        const auto durations = MeasureStartCommand(report, run);
        broken |= !durations;
        if (durations) {
            start_durations.insert(start_durations.end(), durations->begin(), durations->end());
        }
    }
    const std::string k_start = "_k" + std::to_string(kStartPresses);
    for (const auto& name : {std::string("start_command_median_ms"), "rss_per_press_kib" + k_start,
                             std::string("floor_start_command_median_ms")}) {
        report.AddSpread(name, runs);
    }
    std::vector<double> run_p99s;
    for (const auto& run : runs) {
        if (const bench::Figure* p99 = report.Find("start_command_p99_ms" + run)) {
            run_p99s.push_back(p99->value);
        }
    }
    report.Add({"start_command_p99_ms", bench::Percentile(start_durations, 0.99), "ms"});
    report.Add({"start_command_p99_ms_min", bench::Percentile(run_p99s, 0), "ms"});
    report.Add({"start_command_p99_ms_max", bench::Percentile(run_p99s, 1), "ms"});
    report.Add({"start_command_p99_samples", static_cast<double>(start_durations.size()), "count"});

    // The most presses last: a machine short of thread ids skips them alone.
    std::vector<int> skipped_presses;
    const auto scale_start = std::chrono::steady_clock::now();
    for (const int presses : kScalePresses) {
        bool skipped = false;
        broken |= !MeasureScale(report, presses, skipped) && !skipped;
        if (skipped) {
            skipped_presses.push_back(presses);
        }
    }
    report.Add(
        {"scale_phases_seconds",
         std::chrono::duration<double>(std::chrono::steady_clock::now() - scale_start).count(),
         "s"});

    const bench::Figure* floor_p99 = report.Find("floor_item_interval_overshoot_p99_ms");
    std::vector<bench::Target> targets = {
        {"item_interval_overshoot_median_ms", 0.2, "ms"},
        {"item_interval_overshoot_p99_ms",
         floor_p99 != nullptr ? floor_p99->value + kItemP99OverFloorMs : std::nan(""), "ms"},
        {"cycle_pause_overshoot_median_ms", 0.3, "ms"},
        {"cpu_ratio_vs_floor_k1", 1.5, "ratio"},
        {"cpu_ratio_vs_floor_k10", 1.25, "ratio"},
        {"cpu_ratio_vs_floor_k100", 1.25, "ratio"},
        {"start_command_median_ms", 0.5, "ms"},
        {"start_command_p99_ms", 3.0, "ms"},
        {"rss_per_press_kib" + k_start, 48, "KiB"},
    };
    const bench::Figure* cores = report.Find("cores");
    const bool many_cores = cores != nullptr && cores->value >= kManyCores;
    for (const int presses : kScalePresses) {
        if (std::find(skipped_presses.begin(), skipped_presses.end(), presses) !=
            skipped_presses.end()) {
            continue;
        }
        const std::string k = "_k" + std::to_string(presses);
        const bool fewest = presses == kScalePresses[0];
        if (fewest || many_cores) {
            targets.push_back({"cpu_ratio_vs_floor" + k, 1.25, "ratio"});
        }
        if (!fewest && many_cores) {
            targets.push_back({"collapsed_runs" + k, 0, "count"});
            targets.push_back({"busy_collapsed_runs" + k, 0, "count"});
        }
        if (presses == kScalePresses[std::size(kScalePresses) - 1] && many_cores) {
            targets.push_back({"shows_per_appended_item" + k, 0.95, "ratio", true});
            targets.push_back({"start_command_p99_ms" + k, 3.0, "ms"});
        }
    }
    const int missed = report.AddVerdicts(targets);

    return bench::ExitStatus(broken, *check, missed);
}

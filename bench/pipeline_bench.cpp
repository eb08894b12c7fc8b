// Measures the worker pipeline against a floor of bare threads that only sleep the same
// sleeps, side by side in one run. Prints one figure per line as `name value unit`.
//
//   pipeline_bench           measure and report; exits 0 unless something broke
//   pipeline_bench --check   the same, but exits 1 when a target is missed

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/figure.h"
#include "bench/phase_runner.h"
#include "bench/phases.h"
#include "bench/process_usage.h"
#include "bench/report.h"

namespace {

using bench::Figure;
using bench::Workers;

// clang-format off
constexpr bench::Target kTargets[] = {
    {"item_interval_overshoot_median_ms", 0.2, "ms"},
    {"item_interval_overshoot_p99_ms", 1.0, "ms"},
    {"cycle_pause_overshoot_median_ms", 0.3, "ms"},
    {"cpu_ratio_vs_floor_k1", 1.5, "ratio"},
    {"cpu_ratio_vs_floor_k10", 1.25, "ratio"},
    {"cpu_ratio_vs_floor_k100", 1.25, "ratio"},
    {"start_command_median_ms", 0.5, "ms"},
    {"start_command_p99_ms", 3.0, "ms"},
    {"rss_per_press_kib_k1000", 48, "KiB"},
};
// clang-format on

constexpr int kStartPresses = 1000;
constexpr int kLoadPresses[] = {1, 10, 100};

const char* KindName(Workers workers) {
    return workers == Workers::kPipeline ? "pipeline" : "floor";
}

std::optional<Workers> ParseKind(std::string_view text) {
    if (text == "pipeline") {
        return Workers::kPipeline;
    }
    if (text == "floor") {
        return Workers::kFloor;
    }
    return std::nullopt;
}

// `--phase load KIND PRESSES` or `--phase start KIND PRESSES`: one phase, in this process.
int RunPhaseHere(const std::vector<std::string>& args) {
    if (args.size() != 3) {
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
        phase.min_item_gaps = presses == 1 ? 300 : 0;
        bench::RunLoadPhase(phase);
    } else if (args[0] == "start") {
        bench::RunStartPhase(*workers, presses);
    } else {
        return 2;
    }
    // The workers never stop and their state is never torn down: leave without unwinding.
    std::fflush(stdout);
    std::_Exit(0);
}

// Runs one phase in a process of its own and adds its figures, the floor's prefixed and all
// of them suffixed.
bool RunPhase(bench::Report& report, const char* phase, Workers workers, int presses,
              const std::string& suffix = "") {
    return report.Run(
        "/proc/self/exe",
        {"pipeline_bench", "--phase", phase, KindName(workers), std::to_string(presses)},
        {workers == Workers::kFloor ? "floor_" : "", suffix});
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
    bool check = false;
    for (const auto& arg : args) {
        if (arg == "--check") {
            check = true;
        } else {
            return Usage();
        }
    }

    bench::Report report("pipeline_bench");
    report.AddCores();

    // Pipeline and floor back to back for each load, so that both see the same machine. The
    // loads measured for a fixed 5 s run twice, pipeline-floor-floor-pipeline, so that a drift
    // in the machine's own load weighs on both alike; one press runs long enough as it is.
    bool broken = false;
    for (const int presses : kLoadPresses) {
        const std::string k = "_k" + std::to_string(presses);
        if (presses == 1) {
            broken |= !RunPhase(report, "load", Workers::kPipeline, presses);
            broken |= !RunPhase(report, "load", Workers::kFloor, presses);
        } else {
            broken |= !RunPhase(report, "load", Workers::kPipeline, presses, "_run1");
            broken |= !RunPhase(report, "load", Workers::kFloor, presses, "_run1");
            broken |= !RunPhase(report, "load", Workers::kFloor, presses, "_run2");
            broken |= !RunPhase(report, "load", Workers::kPipeline, presses, "_run2");
            report.AddMean("cpu_per_wall" + k, {"_run1", "_run2"});
            report.AddMean("floor_cpu_per_wall" + k, {"_run1", "_run2"});
        }
        report.AddRatio("cpu_ratio_vs_floor" + k, "cpu_per_wall" + k, "floor_cpu_per_wall" + k);
    }
    broken |= !RunPhase(report, "start", Workers::kPipeline, kStartPresses);
    broken |= !RunPhase(report, "start", Workers::kFloor, kStartPresses);

    const int missed = report.AddVerdicts(kTargets);

    if (broken) {
        return 2;
    }
    return check && missed > 0 ? 1 : 0;
}

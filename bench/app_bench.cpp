// Measures the program's window side by side with what it is held against, in one run: its
// start-up against a bare Qt program that shows one empty window, and its processor time
// against the pipeline benchmark's floor of bare sleeping threads. Prints one figure per line
// as `name value unit`.
//
//   app_bench                measure and report; exits 0 unless something broke
//   app_bench --check        the same, but exits 1 when a target is missed
//   app_bench --soak [MIN]   run the window with 10 presses for MIN minutes (10), printing
//                            its memory and the list's length once a minute

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/figure.h"
#include "bench/gaps.h"
#include "bench/phase_runner.h"
#include "bench/private_x_server.h"
#include "bench/process_usage.h"
#include "bench/report.h"
#include "bench/shown_timer.h"
#include "bench/soak.h"
#include "bench/window_phases.h"

namespace {

using bench::Figure;
using std::chrono::milliseconds;

// clang-format off
constexpr bench::Target kTargets[] = {
    {"startup_shown_ratio_vs_bare_qt", 1.2, "ratio"},
    {"display_latency_median_ms_k1", 0.5, "ms"},
    {"display_latency_p99_ms_k100", 5, "ms"},
    {"ui_busy_fraction_k1000", 0.05, "fraction"},
    {"event_loop_lag_p99_ms_k1000", 10, "ms"},
    {"app_cpu_ratio_vs_pipeline_floor_k100", 1.5, "ratio"},
};
// clang-format on

constexpr int kWarmUpLaunches = 1;
constexpr int kLaunches = 11;
constexpr int kCpuPresses = 100;
constexpr int kUiLoadPresses = 1000;
constexpr int kSoakPresses = 10;
constexpr int kSoakMinutes = 10;
// How long each phase measures, once its workers have settled.
constexpr milliseconds kLatencyOnePress{10000};
constexpr milliseconds kLatencyManyPresses{5000};
constexpr milliseconds kUiLoad{10000};
// As long as the pipeline benchmark's floor phase measures.
constexpr milliseconds kCpu{5000};

const char* const kProgram = THREADTEST_BENCH_PROGRAM;
const char* const kBareWindow = THREADTEST_BENCH_BARE_WINDOW;
const char* const kPipelineBench = THREADTEST_BENCH_PIPELINE_BENCH;

// `--phase display|ui|cpu PRESSES MILLISECONDS [X_DISPLAY]`: one phase, in this process; only
// the processor time phase runs on an X display.
int RunPhaseHere(const std::vector<std::string>& args) {
    if (args.size() != 3 && !(args.size() == 4 && args[0] == "cpu")) {
        return 2;
    }
    const int presses = std::atoi(args[1].c_str());
    const milliseconds duration{std::atol(args[2].c_str())};
    if (presses <= 0 || duration.count() <= 0) {
        return 2;
    }
    if (args[0] == "display") {
        bench::RunDisplayLatencyPhase(presses, duration);
    }
    if (args[0] == "ui") {
        bench::RunUiLoadPhase(presses, duration);
    }
    if (args[0] == "cpu") {
        bench::RunCpuPhase(presses, duration, args.size() == 4 ? args[3] : "");
    }
    return 2;
}

bool RunPhase(bench::Report& report, const char* phase, int presses, milliseconds duration,
              const std::string& suffix = "") {
    return report.Run(
        "/proc/self/exe",
        {"app_bench", "--phase", phase, std::to_string(presses), std::to_string(duration.count())},
        {"", suffix});
}

// The processor time phase with the window on the X display named; its figures end in _xcb.
bool RunCpuPhaseOn(bench::Report& report, const std::string& x_display, int presses,
                   milliseconds duration) {
    return report.Run("/proc/self/exe",
                      {"app_bench", "--phase", "cpu", std::to_string(presses),
                       std::to_string(duration.count()), x_display},
                      {"", "_xcb"});
}

// The pipeline benchmark's own floor phase: bare sleeping threads, presses sets of them.
bool RunFloor(bench::Report& report, int presses, const std::string& suffix) {
    return report.Run(kPipelineBench,
                      {"pipeline_bench", "--phase", "load", "floor", std::to_string(presses)},
                      {"floor_", suffix});
}

// Launches of the real program and of the bare one, in turn, on an X server of our own.
bool MeasureStartup(bench::Report& report) {
    const auto server = bench::PrivateXServer::Start();
    if (!server) {
        std::fprintf(stderr, "app_bench: could not start Xvfb; start-up not measured\n");
        return false;
    }
    bench::ShownTimer timer(server->Display());
    if (!timer.Ready()) {
        std::fprintf(stderr, "app_bench: could not watch %s; start-up not measured\n",
                     server->Display().c_str());
        return false;
    }
    // The first launches fill the file cache and the font cache; they are not counted.
    struct Launches {
        const char* path;
        std::string prefix;
        std::vector<double> mapped_ms;
        std::vector<double> painted_ms;
    };
    Launches programs[] = {{kProgram, "", {}, {}}, {kBareWindow, "bare_", {}, {}}};
    int failed = 0;
    for (int i = 0; i < kWarmUpLaunches + kLaunches; ++i) {
        for (auto& program : programs) {
            const auto times = timer.TimeLaunch(program.path);
            if (!times) {
                ++failed;
            } else if (i >= kWarmUpLaunches) {
                program.mapped_ms.push_back(times->mapped_ms);
                program.painted_ms.push_back(times->painted_ms);
            }
        }
    }
    for (const auto& program : programs) {
        const auto& p = program.prefix;
        report.Add(
            {p + "startup_shown_median_ms", bench::Percentile(program.mapped_ms, 0.5), "ms"});
        report.Add({p + "startup_shown_min_ms", bench::Percentile(program.mapped_ms, 0), "ms"});
        report.Add(
            {p + "startup_painted_median_ms", bench::Percentile(program.painted_ms, 0.5), "ms"});
        report.Add(
            {p + "startup_launches", static_cast<double>(program.mapped_ms.size()), "count"});
    }
    report.Add({"startup_failed_launches", static_cast<double>(failed), "count"});
    report.AddRatio("startup_shown_ratio_vs_bare_qt", "startup_shown_median_ms",
                    "bare_startup_shown_median_ms");
    report.AddRatio("startup_painted_ratio_vs_bare_qt", "startup_painted_median_ms",
                    "bare_startup_painted_median_ms");
    return failed == 0;
}

int Usage() {
    std::fprintf(stderr, "usage: app_bench [--check] | app_bench --soak [MINUTES]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--phase") {
        return RunPhaseHere({args.begin() + 1, args.end()});
    }
    if (!args.empty() && args[0] == "--soak") {
        const int minutes = args.size() > 1 ? std::atoi(args[1].c_str()) : kSoakMinutes;
        if (args.size() > 2 || minutes < 2) {
            return Usage();
        }
        bench::PrintFigure({"cores", static_cast<double>(bench::UsableCores()), "count"});
        bench::RunSoak(kSoakPresses, minutes);
    }
    bool check = false;
    for (const auto& arg : args) {
        if (arg == "--check") {
            check = true;
        } else {
            return Usage();
        }
    }

    bench::Report report("app_bench");
    report.AddCores();

    bool broken = !MeasureStartup(report);
    broken |= !RunPhase(report, "display", 1, kLatencyOnePress);
    broken |= !RunPhase(report, "display", 100, kLatencyManyPresses);
    broken |= !RunPhase(report, "ui", kUiLoadPresses, kUiLoad);

    // The window and the floor back to back, window-floor-floor-window, so that a drift in the
    // machine's own load weighs on both alike.
    const std::string k = "_k" + std::to_string(kCpuPresses);
    broken |= !RunPhase(report, "cpu", kCpuPresses, kCpu, "_run1");
    broken |= !RunFloor(report, kCpuPresses, "_run1");
    broken |= !RunFloor(report, kCpuPresses, "_run2");
    broken |= !RunPhase(report, "cpu", kCpuPresses, kCpu, "_run2");
    report.AddMean("app_cpu_per_wall" + k, {"_run1", "_run2"});
    report.AddMean("floor_cpu_per_wall" + k, {"_run1", "_run2"});
    report.AddRatio("app_cpu_ratio_vs_pipeline_floor" + k, "app_cpu_per_wall" + k,
                    "floor_cpu_per_wall" + k);
    // The same window on X11, where a repaint costs more and part of it is the X server's.
    if (const auto server = bench::PrivateXServer::Start()) {
        broken |= !RunCpuPhaseOn(report, server->Display(), kCpuPresses, kCpu);
        report.AddRatio("app_cpu_ratio_vs_pipeline_floor" + k + "_xcb",
                        "app_cpu_per_wall" + k + "_xcb", "floor_cpu_per_wall" + k);
    } else {
        std::fprintf(stderr, "app_bench: could not start Xvfb; the window on X11 not measured\n");
        broken = true;
    }

    const int missed = report.AddVerdicts(kTargets);

    if (broken) {
        return 2;
    }
    return check && missed > 0 ? 1 : 0;
}

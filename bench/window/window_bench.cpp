// Measures the program's window against what it is held against, in one run: its start-up
// against a bare Qt window, its hand-over to the UI thread, that thread's lag and the whole
// program's processor time against a bare Qt event loop drawing a label once a frame beside the
// pipeline benchmark's floor of bare sleeping threads, and how long closing takes. Prints one
// figure per line as `name value unit`; each target is the median of its phase's runs, printed
// with their least and greatest. bench/README.md tells each figure.

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/support/phase_runner.h"
#include "bench/support/process_usage.h"
#include "bench/support/report.h"
#include "bench/window/window_phases.h"
#include "pipeline/paced_hand_over.h"

namespace {

using bench::Report;
using std::chrono::milliseconds;

constexpr const char* kUsage =
    "usage: window_bench [--check] | window_bench --soak [MINUTES]\n"
    "  measures and reports; exits 0 unless something broke, or with --check 1 when a target\n"
    "  is missed. --soak runs the window with 10 presses for MINUTES minutes (10, at least 2),\n"
    "  printing its memory and the list's length once a minute\n";

constexpr int kRuns = 3;
// The lag at 1000 presses varies the most from one invocation to the next.
constexpr int kLagRuns = 5;
constexpr int kLaunches = 11;
constexpr int kCpuPresses = 100;
constexpr int kUiLoadPresses = 1000;
// As many as the pipeline benchmark's most, run only where the cores carry them (CoresCarry).
constexpr int kManyPresses = 8000;
// How much longer than its floor the window's process may take to end.
constexpr double kCloseOverFloor = 1.25;
constexpr int kSoakPresses = 10;
constexpr int kSoakMinutes = 10;
// How long each phase measures once its workers have settled, and the least samples a run takes
// for each percentile that is a target: until it has them, the phase goes on.
constexpr std::size_t kLeastSamples = 3000;
constexpr milliseconds kLatencyOnePress{8000};
constexpr milliseconds kLatencyManyPresses{3000};
constexpr milliseconds kUiLoad{10000};
constexpr milliseconds kCpu{5000};

// `--phase startup`, or `--phase NAME PRESSES MILLISECONDS LEAST_SAMPLES`: one phase, in this
// process.
int RunPhaseHere(const std::vector<std::string>& args) {
    bench::BecomePhase();
    if (args.size() == 1 && args[0] == "startup") {
        bench::RunStartupPhase(kRuns, kLaunches);
    }
    using bench::WindowPhase;
    const std::map<std::string, void (*)(const WindowPhase&)> phases = {
        {"display", &bench::RunDisplayLatencyPhase},
        {"ui", &bench::RunUiLoadPhase},
        {"lag-floor", [](const WindowPhase& phase) { bench::RunDrawingFloorPhase(phase, true); }},
        {"cpu-floor", [](const WindowPhase& phase) { bench::RunDrawingFloorPhase(phase, false); }},
        {"cpu", &bench::RunCpuPhase},
        {"close", [](const WindowPhase& phase) { bench::RunClosePhase(phase, false); }},
        {"close-floor", [](const WindowPhase& phase) { bench::RunClosePhase(phase, true); }}};
    const auto found = args.size() == 4 ? phases.find(args[0]) : phases.end();
    if (found == phases.end() || std::atoi(args[1].c_str()) <= 0) {
        return 2;
    }
    found->second({std::atoi(args[1].c_str()), milliseconds{std::atol(args[2].c_str())},
                   std::strtoul(args[3].c_str(), nullptr, 10)});
    return 2;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its phase.
Report::Phase Phase(const char* name, int presses, milliseconds duration, std::size_t least,
                    const char* prefix = "") {
    return {{bench::SelfPath(), "--phase", name, std::to_string(presses),
             std::to_string(duration.count()), std::to_string(least)},
            prefix,
            "",
            presses >= kManyPresses ? presses : 0};
}

// Under an X server of its own with no window manager, so that the window is mapped straight on
// the root window; reachable through its unix socket only.
void MeasureStartup(Report& report, const std::vector<std::string>& runs) {
    report.Run(
        {{"xvfb-run", "-a", "-s", "-nolisten tcp -noreset -screen 0 1024x768x24", "env", "-u",
          "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", bench::SelfPath(), "--phase", "startup"},
         "",
         "",
         0});
    for (const auto& run : runs) {
        report.AddRatio({"startup_shown_ratio_vs_widget_floor" + run,
                         "startup_shown_median_ms" + run,
                         "bare_widgets_startup_shown_median_ms" + run});
    }
    report.AddSpreads({"startup_shown_median_ms", "bare_widgets_startup_shown_median_ms",
                       "startup_shown_ratio_vs_widget_floor"},
                      runs);
}

// The window's UI thread beside presses sets of workers, and the drawing floor beside as many
// sleepers, back to back. False when one broke or was skipped.
bool MeasureLag(Report& report, int presses, const std::vector<std::string>& runs) {
    const std::string k = "_k" + std::to_string(presses);
    const bool ran =
        report
            .RunTurned({Phase("ui", presses, kUiLoad, kLeastSamples),
                        Phase("lag-floor", presses, kUiLoad, kLeastSamples, "drawing_floor_")},
                       runs,
                       {{"event_loop_lag_p99_ratio_vs_drawing_floor" + k,
                         "event_loop_lag_p99_ms" + k, "drawing_floor_event_loop_lag_p99_ms" + k}})
            .has_value();
    for (const char* prefix : {"", "drawing_floor_"}) {
        for (const char* name :
             {"event_loop_lag_median_ms", "event_loop_lag_p99_ms", "event_loop_lag_samples"}) {
            report.AddSpread(prefix + std::string(name) + k, runs);
        }
    }
    report.AddSpreads({"ui_busy_fraction" + k, "handover_calls_per_second" + k}, runs);
    return ran;
}

// The window and the drawing floor, back to back.
void MeasureCpu(Report& report, const std::vector<std::string>& runs) {
    const std::string k = "_k" + std::to_string(kCpuPresses);
    report.RunTurned({Phase("cpu", kCpuPresses, kCpu, 0),
                      Phase("cpu-floor", kCpuPresses, kCpu, 0, "drawing_floor_")},
                     runs,
                     {{"app_cpu_ratio_vs_drawing_floor" + k, "app_cpu_per_wall" + k,
                       "drawing_floor_cpu_per_wall" + k}});
    report.AddSpreads({"app_cpu_per_wall" + k, "drawing_floor_cpu_per_wall" + k,
                       "ui_wakeups_per_second" + k, "screen_frame_rate_hz"},
                      runs);
}

// From the close request to the process's end, kManyPresses running, and the same for the bare
// sleepers' own process, back to back. False when one broke or was skipped.
bool MeasureClose(Report& report, const std::vector<std::string>& runs) {
    const std::string k = "_k" + std::to_string(kManyPresses);
    const std::vector<Report::Phase> phases = {
        Phase("close", kManyPresses, milliseconds{0}, 0),
        Phase("close-floor", kManyPresses, milliseconds{0}, 0, "sleeper_floor_")};
    const bool ran = report
                         .RunTurned(phases, runs,
                                    {{"close_ratio_vs_sleeper_floor" + k, "close_ms" + k,
                                      "sleeper_floor_close_ms" + k}})
                         .has_value();
    report.AddSpreads({"close_ms" + k, "sleeper_floor_close_ms" + k}, runs);
    return ran;
}

// Bounds that follow the screen: the frame rate the cpu phases' window saw.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the one call names both.
std::vector<bench::Target> Targets(const Report& report, bool lag_measured, bool close_measured) {
    const double frame_rate = report.Value("screen_frame_rate_hz");
    const std::string k_ui = "_k" + std::to_string(kUiLoadPresses);
    const std::string k_cpu = "_k" + std::to_string(kCpuPresses);
    std::vector<bench::Target> targets = {
        {"startup_shown_ratio_vs_widget_floor", 1.1, "ratio"},
        {"display_latency_median_ms_k1", 0.5, "ms"},
        // The hand-over's own frame, a whole number of milliseconds, never shorter than the
        // screen's.
        {"display_latency_p99_ms_k100",
         static_cast<double>(pipeline::FrameForRefreshRate(frame_rate).count()) + 1, "ms"},
        {"ui_busy_fraction" + k_ui, 0.01, "fraction"},
        {"event_loop_lag_p99_ratio_vs_drawing_floor" + k_ui, 1.5, "ratio"},
        {"app_cpu_ratio_vs_drawing_floor" + k_cpu, 1.25, "ratio"},
        {"ui_wakeups_per_second" + k_cpu, 1.2 * frame_rate, "1/s"},
    };
    const std::string k_many = "_k" + std::to_string(kManyPresses);
    if (lag_measured) {
        targets.push_back({"event_loop_lag_p99_ratio_vs_drawing_floor" + k_many, 1.5, "ratio"});
    }
    if (close_measured) {
        targets.push_back({"close_ratio_vs_sleeper_floor" + k_many, kCloseOverFloor, "ratio"});
    }
    return targets;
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
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
        bench::RunSoak(kSoakPresses, minutes);
    }
    const auto check = bench::ParseCheck(args, kUsage);
    if (!check) {
        return 2;
    }
    Report report("window_bench");
    const auto runs = bench::RunSuffixes(kRuns);
    MeasureStartup(report, runs);
    report.RunTurned({Phase("display", 1, kLatencyOnePress, 0)}, runs, {});
    report.RunTurned({Phase("display", 100, kLatencyManyPresses, kLeastSamples)}, runs, {});
    for (const char* k : {"_k1", "_k100"}) {
        for (const char* name :
             {"display_latency_median_ms", "display_latency_p99_ms", "display_latency_samples"}) {
            report.AddSpread(name + std::string(k), runs);
        }
    }
    MeasureLag(report, kUiLoadPresses, bench::RunSuffixes(kLagRuns));
    const bool many = bench::CoresCarry(kManyPresses);
    const bool lag_measured = many && MeasureLag(report, kManyPresses, runs);
    MeasureCpu(report, runs);
    const bool close_measured = many && MeasureClose(report, runs);
    return report.Verdicts(Targets(report, lag_measured, close_measured), *check);
}

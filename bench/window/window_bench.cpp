// Measures the program's window side by side with what it is held against, in one run: its
// start-up against bare Qt windows, its UI thread's lag against a bare Qt event loop beside the
// pipeline benchmark's floor of bare sleeping threads, and its processor time against that
// floor. Prints one figure per line as `name value unit`; each target figure is the median of
// three runs of its phase, with its least and greatest.
//
//   window_bench                measure and report; exits 0 unless something broke
//   window_bench --check        the same, but exits 1 when a target is missed
//   window_bench --soak [MIN]   run the window with 10 presses for MIN minutes (10), printing
//                               its memory and the list's length once a minute

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/figure.h"
#include "bench/support/process_usage.h"
#include "bench/support/report.h"
#include "bench/window/private_x_server.h"
#include "bench/window/soak.h"
#include "bench/window/startup_phase.h"
#include "bench/window/window_phases.h"

namespace {

using bench::Report;
using std::chrono::milliseconds;

constexpr int kRuns = 3;
constexpr int kLaunches = 11;
constexpr int kCpuPresses = 100;
constexpr int kUiLoadPresses = 1000;
// As many as the pipeline benchmark's most; below this many cores only for information.
constexpr int kManyPresses = 8000;
constexpr long kManyCores = 12;
constexpr int kSoakPresses = 10;
constexpr int kSoakMinutes = 10;
// The least samples a run takes for each percentile that is a target.
constexpr std::size_t kLeastSamples = 3000;
// How long each phase measures, once its workers have settled; those with a percentile for a
// target go on until they have kLeastSamples.
constexpr milliseconds kLatencyOnePress{8000};
constexpr milliseconds kLatencyManyPresses{3000};
constexpr milliseconds kUiLoad{10000};
// As long as the pipeline benchmark's floor phase measures.
constexpr milliseconds kCpu{5000};

const char* const kPipelineBench = THREADTEST_BENCH_PIPELINE_BENCH;

// `--phase PHASE PRESSES MILLISECONDS LEAST_SAMPLES [X_DISPLAY]`: one phase, in this process, of
// display, ui, lag-floor, lag-floor-drawing, cpu and cpu-floor-drawing; only cpu runs on an X
// display.
int RunPhaseHere(const std::vector<std::string>& args) {
    if (args.size() != 4 && !(args.size() == 5 && args[0] == "cpu")) {
        return 2;
    }
    const int presses = std::atoi(args[1].c_str());
    const milliseconds duration{std::atol(args[2].c_str())};
    const std::size_t least = std::strtoul(args[3].c_str(), nullptr, 10);
    if (presses <= 0 || duration.count() <= 0) {
        return 2;
    }
    if (args[0] == "display") {
        bench::RunDisplayLatencyPhase(presses, duration, least);
    }
    if (args[0] == "ui") {
        bench::RunUiLoadPhase(presses, duration, least);
    }
    if (args[0] == "lag-floor") {
        bench::RunFloorPhase(presses, duration, least, {.drawing = false, .lag = true});
    }
    if (args[0] == "lag-floor-drawing") {
        bench::RunFloorPhase(presses, duration, least, {.drawing = true, .lag = true});
    }
    if (args[0] == "cpu") {
        bench::RunCpuPhase(presses, duration, args.size() == 5 ? args[4] : "");
    }
    if (args[0] == "cpu-floor-drawing") {
        bench::RunFloorPhase(presses, duration, least, {.drawing = true, .lag = false});
    }
    return 2;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names its phase.
bool RunPhase(Report& report, const std::string& phase, int presses, milliseconds duration,
              std::size_t least_samples, const Report::Naming& naming,
              const std::string& x_display = "") {
    std::vector<std::string> words{"window_bench",
                                   "--phase",
                                   phase,
                                   std::to_string(presses),
                                   std::to_string(duration.count()),
                                   std::to_string(least_samples)};
    if (!x_display.empty()) {
        words.push_back(x_display);
    }
    return report.Run({"/proc/self/exe", words, naming}).has_value();
}

// The pipeline benchmark's own floor phase: bare sleeping threads, presses sets of them.
bool RunFloor(Report& report, int presses, const std::string& suffix) {
    return report
        .Run({kPipelineBench,
              {"pipeline_bench", "--phase", "load", "floor", std::to_string(presses)},
              {"floor_", suffix}})
        .has_value();
}

double ValueOr(const Report& report, const std::string& name, double otherwise) {
    const bench::Figure* figure = report.Find(name);
    return figure != nullptr ? figure->value : otherwise;
}

int Usage() {
    std::fprintf(stderr, "usage: window_bench [--check] | window_bench --soak [MINUTES]\n");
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
    const auto check = bench::ParseCheck(args);
    if (!check) {
        return Usage();
    }

    Report report("window_bench");
    report.AddCores();
    const auto runs = bench::RunSuffixes(kRuns);

    bool broken = !bench::MeasureStartup(report, kRuns, kLaunches);

    for (const auto& run : runs) {
        broken |= !RunPhase(report, "display", 1, kLatencyOnePress, 0, {"", run});
    }
    for (const auto& run : runs) {
        broken |= !RunPhase(report, "display", 100, kLatencyManyPresses, kLeastSamples, {"", run});
    }
    for (const char* name : {"display_latency_median_ms_k1", "display_latency_p99_ms_k1",
                             "display_latency_median_ms_k100", "display_latency_p99_ms_k100",
                             "display_latency_samples_k100"}) {
        report.AddSpread(name, runs);
    }

    // The window and its floors back to back in each run, the order turned each time, so that a
    // drift in the machine's own load weighs on all alike. The drawing floor's label changes once
    // a frame, as the window's does while counts keep coming; the bare floor draws nothing.
    const std::string k_ui = "_k" + std::to_string(kUiLoadPresses);
    std::vector<std::pair<std::string, std::string>> lag_phases = {
        {"ui", ""}, {"lag-floor", "floor_"}, {"lag-floor-drawing", "drawing_floor_"}};
    for (const auto& run : runs) {
        for (const auto& [phase, prefix] : lag_phases) {
            broken |=
                !RunPhase(report, phase, kUiLoadPresses, kUiLoad, kLeastSamples, {prefix, run});
        }
        std::rotate(lag_phases.begin(), lag_phases.begin() + 1, lag_phases.end());
        const std::string k_run = k_ui + run;
        report.AddRatio("event_loop_lag_p99_ratio_vs_floor" + k_run,
                        "event_loop_lag_p99_ms" + k_run, "floor_event_loop_lag_p99_ms" + k_run);
        report.AddRatio("event_loop_lag_p99_ratio_vs_drawing_floor" + k_run,
                        "event_loop_lag_p99_ms" + k_run,
                        "drawing_floor_event_loop_lag_p99_ms" + k_run);
    }
    for (const char* name :
         {"ui_busy_fraction", "ui_repaint_fraction", "handover_calls_per_second",
          "event_loop_lag_median_ms", "event_loop_lag_p99_ms", "floor_event_loop_lag_median_ms",
          "floor_event_loop_lag_p99_ms", "drawing_floor_event_loop_lag_p99_ms",
          "event_loop_lag_p99_ratio_vs_floor", "event_loop_lag_p99_ratio_vs_drawing_floor"}) {
        report.AddSpread(name + k_ui, runs);
    }

    // The lag again with thousands of presses, beside the drawing floor at as many, turned as
    // above. The label's changes a second show whether it still changes once a frame.
    const std::string k_many = "_k" + std::to_string(kManyPresses);
    std::vector<std::pair<std::string, std::string>> many_phases = {
        {"ui", ""}, {"lag-floor-drawing", "drawing_floor_"}};
    bool many_skipped = false;
    for (const auto& run : runs) {
        for (const auto& [phase, prefix] : many_phases) {
            many_skipped = many_skipped || !bench::RoomForPresses("window_bench", kManyPresses);
            if (!many_skipped) {
                broken |=
                    !RunPhase(report, phase, kManyPresses, kUiLoad, kLeastSamples, {prefix, run});
            }
        }
        std::swap(many_phases.front(), many_phases.back());
        const std::string k_run = k_many + run;
        report.AddRatio("event_loop_lag_p99_ratio_vs_drawing_floor" + k_run,
                        "event_loop_lag_p99_ms" + k_run,
                        "drawing_floor_event_loop_lag_p99_ms" + k_run);
    }
    for (const char* name :
         {"event_loop_lag_p99_ms", "drawing_floor_event_loop_lag_p99_ms",
          "event_loop_lag_p99_ratio_vs_drawing_floor", "label_changes_per_second",
          "drawing_floor_label_changes_per_second", "shows_per_second", "ui_busy_fraction"}) {
        report.AddSpread(name + k_many, runs);
    }

    const std::string k = "_k" + std::to_string(kCpuPresses);
    // The window, the pipeline benchmark's floor and the drawing floor, turned as above.
    enum class CpuPhase { kWindow, kPipelineFloor, kDrawingFloor };
    std::vector<CpuPhase> cpu_phases = {CpuPhase::kWindow, CpuPhase::kPipelineFloor,
                                        CpuPhase::kDrawingFloor};
    for (const auto& run : runs) {
        for (const CpuPhase phase : cpu_phases) {
            switch (phase) {
                case CpuPhase::kWindow:
                    broken |= !RunPhase(report, "cpu", kCpuPresses, kCpu, 0, {"", run});
                    break;
                case CpuPhase::kPipelineFloor:
                    broken |= !RunFloor(report, kCpuPresses, run);
                    break;
                case CpuPhase::kDrawingFloor:
                    broken |= !RunPhase(report, "cpu-floor-drawing", kCpuPresses, kCpu, 0,
                                        {"drawing_floor_", run});
                    break;
            }
        }
        std::rotate(cpu_phases.begin(), cpu_phases.begin() + 1, cpu_phases.end());
        const std::string k_run = k + run;
        report.AddRatio("app_cpu_ratio_vs_pipeline_floor" + k_run, "app_cpu_per_wall" + k_run,
                        "floor_cpu_per_wall" + k_run);
        report.AddRatio("app_cpu_ratio_vs_drawing_floor" + k_run, "app_cpu_per_wall" + k_run,
                        "drawing_floor_cpu_per_wall" + k_run);
        report.AddRatio("app_ui_thread_cpu_ratio_vs_drawing_floor" + k_run,
                        "app_ui_thread_cpu_per_wall" + k_run,
                        "drawing_floor_ui_thread_cpu_per_wall" + k_run);
    }
    for (const std::string& name :
         {"app_cpu_per_wall" + k, "floor_cpu_per_wall" + k, "drawing_floor_cpu_per_wall" + k,
          "app_cpu_ratio_vs_pipeline_floor" + k, "app_cpu_ratio_vs_drawing_floor" + k,
          "app_ui_thread_cpu_per_wall" + k, "drawing_floor_ui_thread_cpu_per_wall" + k,
          "app_ui_thread_cpu_ratio_vs_drawing_floor" + k, "ui_wakeups_per_second" + k,
          "ui_queued_calls_per_second" + k, "ui_timer_events_per_second" + k,
          std::string("screen_frame_rate_hz"), "drawing_floor_label_changes_per_second" + k}) {
        report.AddSpread(name, runs);
    }
    // The same window on X11, where a repaint costs more and part of it is the X server's; for
    // information, against the floor's median.
    if (const auto server = bench::PrivateXServer::Start()) {
        broken |= !RunPhase(report, "cpu", kCpuPresses, kCpu, 0, {"", "_xcb"}, server->Display());
        report.AddRatio("app_cpu_ratio_vs_pipeline_floor" + k + "_xcb",
                        "app_cpu_per_wall" + k + "_xcb", "floor_cpu_per_wall" + k);
    } else {
        std::fprintf(stderr,
                     "window_bench: could not start Xvfb; the window on X11 not measured\n");
        broken = true;
    }

    // Bounds that follow the screen: the frame rate the cpu phases' window saw.
    const double frame_rate = ValueOr(report, "screen_frame_rate_hz", std::nan(""));
    const double frame_ms = 1000 / frame_rate;
    std::vector<bench::Target> targets = {
        {"app_cpu_ratio_vs_pipeline_floor" + k, 1.15, "ratio"},
        {"ui_wakeups_per_second" + k, 1.2 * frame_rate, "1/s"},
        {"ui_busy_fraction" + k_ui, 0.01, "fraction"},
        {"display_latency_median_ms_k1", 0.5, "ms"},
        {"display_latency_p99_ms_k100", frame_ms + 1, "ms"},
        {"startup_shown_ratio_vs_widget_floor", 1.1, "ratio"},
        {"event_loop_lag_p99_ratio_vs_floor" + k_ui, 1.5, "ratio"},
    };
    if (!many_skipped && ValueOr(report, "cores", 0) >= kManyCores) {
        targets.push_back({"event_loop_lag_p99_ratio_vs_drawing_floor" + k_many, 1.5, "ratio"});
    }
    const int missed = report.AddVerdicts(targets);

    return bench::ExitStatus(broken, *check, missed);
}

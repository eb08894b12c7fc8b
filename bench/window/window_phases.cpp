#include "bench/window/window_phases.h"

#include <QLabel>
#include <QScreen>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/pipeline/sleeper_floor.h"
#include "bench/support/figure.h"
#include "bench/support/percentile.h"
#include "bench/support/phase_runner.h"
#include "bench/support/process_usage.h"
#include "bench/window/display_latency_probe.h"
#include "bench/window/frame_label.h"
#include "bench/window/loop_lag_probe.h"
#include "bench/window/observed_application.h"
#include "bench/window/program_window.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Past the launches and every consumer's first 300 ms pause.
constexpr auto kSettle = 1s;
constexpr auto kSettleManyPresses = 2s;
// While samples are short, the loop runs on in steps of this, up to kMostStretch durations.
constexpr auto kStretchStep = 250ms;
constexpr int kMostStretch = 6;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string K(const WindowPhase& phase) { return "_k" + std::to_string(phase.presses); }

// Runs the event loop for the phase's duration, then on while samples() is short, up to a bound.
template <typename Count>
void RunEventLoopAtLeast(const WindowPhase& phase, Count samples) {
    const auto start = Clock::now();
    RunEventLoopFor(phase.duration);
    while (samples() < phase.least_samples &&
           Clock::now() - start < kMostStretch * phase.duration) {
        RunEventLoopFor(std::chrono::duration_cast<std::chrono::milliseconds>(kStretchStep));
    }
}

// Runs the event loop with the probe started, and prints its figures.
void MeasureLag(const WindowPhase& phase) {
    LoopLagProbe probe;
    probe.Start();
    RunEventLoopAtLeast(phase, [&probe] { return probe.LatenessMs().size(); });
    probe.Stop();
    const auto& lateness = probe.LatenessMs();
    PrintExact("event_loop_lag_median_ms" + K(phase), Percentile(lateness, 0.5), "ms");
    PrintExact("event_loop_lag_p99_ms" + K(phase), Percentile(lateness, 0.99), "ms");
    PrintExact("event_loop_lag_samples" + K(phase), static_cast<double>(lateness.size()), "count");
}

}  // namespace

void RunDisplayLatencyPhase(const WindowPhase& phase) {
    ObservedApplication application;
    ProgramWindow window;
    DisplayLatencyProbe display(window.Label());
    application.SetObserver([&display] { display.LookAtLabel(); });
    window.Press(phase.presses);
    RunEventLoopFor(kSettle);

    display.Open();
    RunEventLoopAtLeast(phase,
                        [&display] { return display.LatenciesMs().size() + display.Unresolved(); });
    display.Close();
    // Time for the last timed Shows to reach the label.
    RunEventLoopFor(500ms);
    const auto& latencies = display.LatenciesMs();
    PrintExact("display_latency_median_ms" + K(phase), Percentile(latencies, 0.5), "ms");
    PrintExact("display_latency_p99_ms" + K(phase), Percentile(latencies, 0.99), "ms");
    PrintExact("display_latency_samples" + K(phase), static_cast<double>(latencies.size()),
               "count");
    LeavePhase();
}

void RunUiLoadPhase(const WindowPhase& phase) {
    ObservedApplication application;
    ProgramWindow window;
    window.Press(phase.presses);
    RunEventLoopFor(kSettleManyPresses);

    // Whether the label still changes once a frame: its text looked at after each event.
    const QLabel& label = window.Label();
    QString last_text = label.text();
    long label_changes = 0;
    application.SetObserver([&] {
        if (label.text() != last_text) {
            last_text = label.text();
            ++label_changes;
        }
    });
    application.Tally(true);
    const auto start = Clock::now();
    MeasureLag(phase);
    const double wall = SecondsSince(start);
    application.Tally(false);
    PrintExact("ui_busy_fraction" + K(phase), application.HandOverSeconds() / wall, "fraction");
    PrintExact("handover_calls_per_second" + K(phase),
               static_cast<double>(application.HandOverEvents()) / wall, "1/s");
    PrintExact("label_changes_per_second" + K(phase), static_cast<double>(label_changes) / wall,
               "1/s");
    LeavePhase();
}

void RunDrawingFloorPhase(const WindowPhase& phase, bool lag) {
    const ObservedApplication application;
    const FrameLabel label;
    for (int i = 0; i < phase.presses; ++i) {
        FloorStart();
    }
    RunEventLoopFor(kSettleManyPresses);

    const double cpu_before = ProcessCpuSeconds();
    const int changes_before = label.Changes();
    const auto start = Clock::now();
    if (lag) {
        MeasureLag(phase);
    } else {
        RunEventLoopFor(phase.duration);
    }
    const double wall = SecondsSince(start);
    PrintExact("cpu_per_wall" + K(phase), (ProcessCpuSeconds() - cpu_before) / wall, "s/s");
    PrintExact("label_changes_per_second" + K(phase), (label.Changes() - changes_before) / wall,
               "1/s");
    LeavePhase();
}

void RunCpuPhase(const WindowPhase& phase) {
    ObservedApplication application;
    // The window's own display is the one attached: nothing of the benchmark's in between. The
    // hand-over's events are only counted, which costs the UI thread two clock reads each.
    ProgramWindow window;
    window.Press(phase.presses);
    RunEventLoopFor(kSettle);

    application.Tally(true);
    const double cpu_before = ProcessCpuSeconds();
    const auto start = Clock::now();
    RunEventLoopFor(phase.duration);
    const double cpu = ProcessCpuSeconds() - cpu_before;
    const double wall = SecondsSince(start);
    application.Tally(false);
    PrintExact("app_cpu_per_wall" + K(phase), cpu / wall, "s/s");
    // Every queued call and timer event left is the hand-over's, a take woken by a worker or one
    // at a frame's end.
    PrintExact("ui_wakeups_per_second" + K(phase),
               static_cast<double>(application.HandOverEvents()) / wall, "1/s");
    const QScreen* screen = window.Label().screen();
    PrintExact("screen_frame_rate_hz", screen != nullptr ? screen->refreshRate() : 0, "Hz");
    LeavePhase();
}

void RunClosePhase(const WindowPhase& phase) {
    {
        const ObservedApplication application;
        ProgramWindow window;
        window.Press(phase.presses);
        RunEventLoopFor(kSettleManyPresses);
        QTimer::singleShot(0, [&window] {
            PrintSample("close_requested_ns",
                        static_cast<double>(Clock::now().time_since_epoch().count()), "ns");
            std::fflush(stdout);
            window.Close();
        });
        QApplication::exec();
    }
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace bench

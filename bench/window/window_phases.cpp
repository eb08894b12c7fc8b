#include "bench/window/window_phases.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/pipeline/sleeper_floor.h"
#include "bench/support/figure.h"
#include "bench/support/percentile.h"
#include "bench/support/process_usage.h"
#include "bench/window/display_latency_probe.h"
#include "bench/window/event_tally.h"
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

void Print(const std::string& name, double value, const std::string& unit) {
    PrintFigure({name, value, unit}, true);
}

// Runs the event loop for duration, then on while samples() is below least, up to a bound.
template <typename Count>
void RunEventLoopAtLeast(std::chrono::milliseconds duration, std::size_t least, Count samples,
                         EventTally* tally = nullptr) {
    const auto start = Clock::now();
    RunEventLoopFor(duration, tally);
    while (samples() < least && Clock::now() - start < kMostStretch * duration) {
        RunEventLoopFor(std::chrono::duration_cast<std::chrono::milliseconds>(kStretchStep), tally);
    }
}

void PrintLag(const LoopLagProbe& probe, const std::string& k) {
    const auto& lateness = probe.LatenessMs();
    Print("event_loop_lag_median_ms" + k, Percentile(lateness, 0.5), "ms");
    Print("event_loop_lag_p99_ms" + k, Percentile(lateness, 0.99), "ms");
    Print("event_loop_lag_max_ms" + k, Percentile(lateness, 1.0), "ms");
    Print("event_loop_lag_samples" + k, static_cast<double>(lateness.size()), "count");
}

// The workers never stop and their state is never torn down: leave without unwinding.
[[noreturn]] void Leave() {
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

void RunDisplayLatencyPhase(int presses, std::chrono::milliseconds duration,
                            std::size_t least_samples) {
    PlatformArguments arguments;
    ObservedApplication application(arguments.Argc(), arguments.Argv());
    ProgramWindow window;
    DisplayLatencyProbe display(window.Label(), true);
    application.SetObserver([&display](const QObject* /*receiver*/, QEvent::Type /*type*/,
                                       EventTime /*time*/) { display.LookAtLabel(); });
    window.Press(presses);
    RunEventLoopFor(kSettle);

    const std::uint64_t shows_before = display.Shows();
    const auto start = Clock::now();
    display.Open();
    RunEventLoopAtLeast(duration, least_samples,
                        [&display] { return display.LatenciesMs().size() + display.Unresolved(); });
    display.Close();
    const double wall = SecondsSince(start);
    const std::uint64_t shows = display.Shows() - shows_before;
    // Time for the last timed Shows to reach the label.
    RunEventLoopFor(500ms);

    const auto k = "_k" + std::to_string(presses);
    const auto& latencies = display.LatenciesMs();
    Print("display_latency_median_ms" + k, Percentile(latencies, 0.5), "ms");
    Print("display_latency_p99_ms" + k, Percentile(latencies, 0.99), "ms");
    Print("display_latency_max_ms" + k, Percentile(latencies, 1.0), "ms");
    Print("display_latency_samples" + k, static_cast<double>(latencies.size()), "count");
    Print("display_stale_checks" + k, static_cast<double>(display.StaleChecks()), "count");
    Print("display_never_shown" + k, static_cast<double>(display.Unresolved()), "count");
    Print("display_shows_per_second" + k, static_cast<double>(shows) / wall, "1/s");
    Leave();
}

void RunUiLoadPhase(int presses, std::chrono::milliseconds duration, std::size_t least_samples) {
    PlatformArguments arguments;
    ObservedApplication application(arguments.Argc(), arguments.Argv());
    ProgramWindow window;
    // Counts the Shows and passes them straight on, posting nothing of its own.
    DisplayLatencyProbe display(window.Label(), false);
    window.Press(presses);
    RunEventLoopFor(kSettleManyPresses);

    LoopLagProbe probe;
    EventTally tally;
    tally.Ignore(&probe.Timer());
    const std::uint64_t shows_before = display.Shows();
    const double resident_before = ResidentKiB();
    const double cpu_before = ProcessCpuSeconds();
    const auto start = Clock::now();
    // Whether the label still changes once a frame: its text looked at after each event.
    const QLabel& label = window.Label();
    QString last_text = label.text();
    long label_changes = 0;
    application.SetObserver([&](const QObject* receiver, QEvent::Type type, EventTime time) {
        tally.Add(receiver, type, time);
        if (label.text() != last_text) {
            last_text = label.text();
            ++label_changes;
        }
    });
    probe.Start();
    RunEventLoopAtLeast(
        duration, least_samples, [&probe] { return probe.LatenessMs().size(); }, &tally);
    probe.Stop();
    application.SetObserver({});
    const double wall = SecondsSince(start);
    const double cpu = ProcessCpuSeconds() - cpu_before;
    const std::uint64_t shows = display.Shows() - shows_before;
    const double resident_after = ResidentKiB();

    const auto k = "_k" + std::to_string(presses);
    // The hand-over runs in queued calls and, paced by the screen, in its frame timer's events.
    const double handover_seconds =
        tally.Seconds(EventTally::kQueuedCall) + tally.Seconds(EventTally::kTimer);
    Print("ui_busy_fraction" + k, handover_seconds / wall, "fraction");
    // The same in the UI thread's processor time: what is left once the workers' preempting it
    // inside the hand-over is taken out.
    Print("ui_busy_cpu_fraction" + k,
          (tally.CpuSeconds(EventTally::kQueuedCall) + tally.CpuSeconds(EventTally::kTimer)) / wall,
          "fraction");
    Print("ui_queued_call_fraction" + k, tally.Seconds(EventTally::kQueuedCall) / wall, "fraction");
    Print("ui_repaint_fraction" + k, tally.Seconds(EventTally::kRepaint) / wall, "fraction");
    Print("ui_all_events_fraction" + k, tally.AllSeconds() / wall, "fraction");
    Print("handover_calls_per_second" + k,
          static_cast<double>(tally.Events(EventTally::kQueuedCall) +
                              tally.Events(EventTally::kTimer)) /
              wall,
          "1/s");
    Print("repaints_per_second" + k, static_cast<double>(tally.Events(EventTally::kRepaint)) / wall,
          "1/s");
    Print("shows_per_second" + k, static_cast<double>(shows) / wall, "1/s");
    Print("label_changes_per_second" + k, static_cast<double>(label_changes) / wall, "1/s");
    PrintLag(probe, k);
    Print("ui_phase_cpu_per_wall" + k, cpu / wall, "s/s");
    Print("ui_phase_rss_growth_kib" + k, resident_after - resident_before, "KiB");
    Print("ui_phase_threads" + k, static_cast<double>(ThreadCount()), "count");
    Leave();
}

void RunFloorPhase(int presses, std::chrono::milliseconds duration, std::size_t least_samples,
                   const FloorPhase& floor) {
    PlatformArguments arguments;
    const QApplication application(arguments.Argc(), arguments.Argv());
    std::optional<FrameLabel> label;
    if (floor.drawing) {
        label.emplace();
    }
    for (int i = 0; i < presses; ++i) {
        FloorStart();
    }
    RunEventLoopFor(kSettleManyPresses);

    std::optional<LoopLagProbe> probe;
    if (floor.lag) {
        probe.emplace();
    }
    const double cpu_before = ProcessCpuSeconds();
    const double ui_cpu_before = ThreadCpuSeconds();
    const int changes_before = label ? label->Changes() : 0;
    const auto start = Clock::now();
    if (probe) {
        probe->Start();
        RunEventLoopAtLeast(duration, least_samples,
                            [&probe] { return probe->LatenessMs().size(); });
        probe->Stop();
    } else {
        RunEventLoopFor(duration);
    }
    const double cpu = ProcessCpuSeconds() - cpu_before;
    const double ui_cpu = ThreadCpuSeconds() - ui_cpu_before;
    const double wall = SecondsSince(start);

    const auto k = "_k" + std::to_string(presses);
    if (probe) {
        PrintLag(*probe, k);
    }
    Print("cpu_per_wall" + k, cpu / wall, "s/s");
    Print("ui_thread_cpu_per_wall" + k, ui_cpu / wall, "s/s");
    Print("threads" + k, static_cast<double>(ThreadCount()), "count");
    if (label) {
        Print("label_changes_per_second" + k, (label->Changes() - changes_before) / wall, "1/s");
    }
    Leave();
}

void RunCpuPhase(int presses, std::chrono::milliseconds duration, const std::string& x_display) {
    PlatformArguments arguments(x_display);
    ObservedApplication application(arguments.Argc(), arguments.Argv());
    // The window's own display is the one attached: nothing of the benchmark's in between. The
    // UI thread's events are only counted, which costs it two clock reads each.
    ProgramWindow window;
    window.Press(presses);
    RunEventLoopFor(kSettle);

    EventTally tally;
    application.SetObserver([&tally](const QObject* receiver, QEvent::Type type, EventTime time) {
        tally.Add(receiver, type, time);
    });
    const double cpu_before = ProcessCpuSeconds();
    const double ui_cpu_before = ThreadCpuSeconds();
    const auto start = Clock::now();
    RunEventLoopFor(duration, &tally);
    const double cpu = ProcessCpuSeconds() - cpu_before;
    const double ui_cpu = ThreadCpuSeconds() - ui_cpu_before;
    const double wall = SecondsSince(start);
    application.SetObserver({});

    const auto k = "_k" + std::to_string(presses);
    Print("app_cpu_per_wall" + k, cpu / wall, "s/s");
    // This thread is the UI thread; the rest is the workers' and Qt's own threads'.
    Print("app_ui_thread_cpu_per_wall" + k, ui_cpu / wall, "s/s");
    Print("app_wall_seconds" + k, wall, "s");
    Print("app_threads" + k, static_cast<double>(ThreadCount()), "count");
    // Nothing of the benchmark's posts or times anything meanwhile: every queued call and timer
    // event left is the hand-over's, a take woken by a worker or one at a frame's end.
    const auto queued = static_cast<double>(tally.Events(EventTally::kQueuedCall));
    const auto timers = static_cast<double>(tally.Events(EventTally::kTimer));
    Print("ui_wakeups_per_second" + k, (queued + timers) / wall, "1/s");
    Print("ui_queued_calls_per_second" + k, queued / wall, "1/s");
    Print("ui_timer_events_per_second" + k, timers / wall, "1/s");
    Print("repaints_per_second" + k, static_cast<double>(tally.Events(EventTally::kRepaint)) / wall,
          "1/s");
    const QScreen* screen = window.Label().screen();
    Print("screen_frame_rate_hz", screen != nullptr ? screen->refreshRate() : 0, "Hz");
    Leave();
}

}  // namespace bench

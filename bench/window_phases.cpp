/*
 * Runs the window under load and prints what it measured. Each phase sets up the application and a
 * TestWindow, presses start, runs the event loop until the workers settle, then takes readings
 * before and after a further timed run of the loop. Rates and fractions are divided by the wall
 * time that really passed, not by the duration asked for. Each phase ends in Leave, so the window
 * and display it built are never destroyed while workers still run.
 */
#include "bench/window_phases.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/event_tally.h"
#include "bench/figure.h"
#include "bench/gaps.h"
#include "bench/loop_lag_probe.h"
#include "bench/observed_application.h"
#include "bench/process_usage.h"
#include "bench/test_window.h"
#include "bench/timed_display.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Past the launches and every consumer's first 300 ms pause.
constexpr auto kSettle = 1s;
constexpr auto kSettleManyPresses = 2s;

// Processor time of the calling thread so far, in seconds.
double ThreadCpuSeconds() {
    // Zeroed first, so a failed clock_gettime yields 0 rather than garbage. The clock covers the
    // calling thread alone, so two readings can be subtracted only if the same thread took both.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Print(const std::string& name, double value, const std::string& unit) {
    PrintFigure({name, value, unit}, true);
}

// The workers never stop and their state is never torn down: leave without unwinding.
[[noreturn]] void Leave() {
    // _Exit need not flush stdio buffers, so without this, figures still buffered for a pipe or
    // file could be lost.
    std::fflush(stdout);
    // Runs no static destructors and no atexit handlers, which could pull state from under the
    // running workers.
    std::_Exit(0);
}

}  // namespace

void RunDisplayLatencyPhase(int presses, std::chrono::milliseconds duration) {
    // Declared before the application, and so outliving it, because Qt keeps using argc and argv
    // after construction.
    PlatformArguments arguments;
    ObservedApplication application(arguments.Argc(), arguments.Argv());
    TestWindow window;
    TimedDisplay display(window.Label(), true);
    // Set before the presses, so the label is already being looked at when the first texts arrive.
    // The captured reference stays valid because this function never returns.
    application.SetObserver(
        [&display](QEvent::Type /*type*/, double /*seconds*/) { display.LookAtLabel(); });
    window.Press(presses);
    RunEventLoopFor(kSettle);

    // Shows made while settling are subtracted: 1000 before and 1400 after count as 400.
    const std::uint64_t shows_before = display.Shows();
    const auto start = Clock::now();
    display.Open();
    RunEventLoopFor(duration);
    display.Close();
    // Read before the extra wait below, so those 500 ms do not lower the rate of Shows.
    const double wall = SecondsSince(start);
    const std::uint64_t shows = display.Shows() - shows_before;
    // Time for the last timed Shows to reach the label.
    RunEventLoopFor(500ms);

    // Ends each figure's name with the number of presses, so 3 presses give _k3.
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

void RunUiLoadPhase(int presses, std::chrono::milliseconds duration) {
    PlatformArguments arguments;
    ObservedApplication application(arguments.Argc(), arguments.Argv());
    TestWindow window;
    // Counts the Shows and passes them straight on, posting nothing of its own.
    TimedDisplay display(window.Label(), false);
    window.Press(presses);
    RunEventLoopFor(kSettleManyPresses);

    LoopLagProbe probe;
    // These baselines come after settling, so the cost of launching the workers stays out of the
    // differences.
    const std::uint64_t shows_before = display.Shows();
    const double resident_before = ResidentKiB();
    const double cpu_before = ProcessCpuSeconds();
    const auto start = Clock::now();
    EventTally tally;
    // Installed only now, so the tally holds no events from the launches or the settling.
    application.SetObserver(
        [&tally](QEvent::Type type, double seconds) { tally.Add(type, seconds); });
    probe.Start();
    RunEventLoopFor(duration);
    probe.Stop();
    // Ends the tally before the figures are worked out, so it covers the same stretch as the wall
    // time.
    application.SetObserver({});
    const double wall = SecondsSince(start);
    const double cpu = ProcessCpuSeconds() - cpu_before;
    const std::uint64_t shows = display.Shows() - shows_before;
    const double resident_after = ResidentKiB();

    const auto k = "_k" + std::to_string(presses);
    // A fraction of wall time: 0.2 s in queued calls over 10 s gives 0.02.
    Print("ui_busy_fraction" + k, tally.Seconds(EventTally::kQueuedCall) / wall, "fraction");
    Print("ui_repaint_fraction" + k, tally.Seconds(EventTally::kRepaint) / wall, "fraction");
    Print("ui_all_events_fraction" + k, tally.AllSeconds() / wall, "fraction");
    Print("handover_calls_per_second" + k,
          static_cast<double>(tally.Events(EventTally::kQueuedCall)) / wall, "1/s");
    Print("repaints_per_second" + k, static_cast<double>(tally.Events(EventTally::kRepaint)) / wall,
          "1/s");
    Print("shows_per_second" + k, static_cast<double>(shows) / wall, "1/s");
    const auto& lateness = probe.LatenessMs();
    Print("event_loop_lag_median_ms" + k, Percentile(lateness, 0.5), "ms");
    Print("event_loop_lag_p99_ms" + k, Percentile(lateness, 0.99), "ms");
    Print("event_loop_lag_max_ms" + k, Percentile(lateness, 1.0), "ms");
    Print("event_loop_lag_samples" + k, static_cast<double>(lateness.size()), "count");
    Print("ui_phase_cpu_per_wall" + k, cpu / wall, "s/s");
    // Negative when resident memory shrank during the phase.
    Print("ui_phase_rss_growth_kib" + k, resident_after - resident_before, "KiB");
    Print("ui_phase_threads" + k, static_cast<double>(ThreadCount()), "count");
    Leave();
}

void RunCpuPhase(int presses, std::chrono::milliseconds duration, const std::string& x_display) {
    PlatformArguments arguments(x_display);
    const QApplication application(arguments.Argc(), arguments.Argv());
    // The window's own display is the one attached: nothing of the benchmark's in between.
    TestWindow window;
    window.Press(presses);
    RunEventLoopFor(kSettle);

    const double cpu_before = ProcessCpuSeconds();
    // Must be read on this thread, as the second reading is, since it counts the caller's time
    // only.
    const double ui_cpu_before = ThreadCpuSeconds();
    const auto start = Clock::now();
    RunEventLoopFor(duration);
    const double cpu = ProcessCpuSeconds() - cpu_before;
    const double ui_cpu = ThreadCpuSeconds() - ui_cpu_before;
    const double wall = SecondsSince(start);

    const auto k = "_k" + std::to_string(presses);
    // Adds up all threads, so it can exceed 1: 15 s of processor time in 10 s of wall time gives
    // 1.5.
    Print("app_cpu_per_wall" + k, cpu / wall, "s/s");
    // This thread is the UI thread; the rest is the workers' and Qt's own threads'.
    Print("app_ui_thread_cpu_per_wall" + k, ui_cpu / wall, "s/s");
    Print("app_wall_seconds" + k, wall, "s");
    Print("app_threads" + k, static_cast<double>(ThreadCount()), "count");
    Leave();
}

}  // namespace bench

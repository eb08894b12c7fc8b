/*
 * Compares the start-up time of two programs by launching them alternately through one ShownTimer
 * and printing a median for each per run. A failed launch does not stop the phase; it is
 * remembered and turns the exit code into 2.
 */
#include "bench/window/startup_phase.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/figure.h"
#include "bench/support/percentile.h"
#include "bench/support/phase_runner.h"
#include "bench/support/report.h"
#include "bench/window/shown_timer.h"

namespace bench {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the one call names both.
void RunStartupPhase(int runs, int launches) {
    // Set in this process because TimeLaunchMs hands its environment to the children.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    ShownTimer timer;
    if (!timer.Ready()) {
        std::fprintf(stderr, "window_bench: could not watch the X server's root window\n");
        LeavePhase(2);
    }
    const std::vector<std::pair<const char*, std::string>> programs = {
        {THREADTEST_BENCH_PROGRAM, ""}, {THREADTEST_BENCH_BARE_WINDOW, "bare_widgets_"}};
    bool failed = false;
    for (const auto& [path, prefix] : programs) {
        // The time is dropped and only failure is kept, so the slower first launch stays out of
        // the medians.
        failed |= !timer.TimeLaunchMs(path);
    }
    for (const auto& run : RunSuffixes(runs)) {
        std::vector<std::vector<double>> shown_ms(programs.size());
        for (int i = 0; i < launches; ++i) {
            // Alternating within each round lets a drift in the machine's load fall on both
            // programs alike.
            for (std::size_t p = 0; p < programs.size(); ++p) {
                const auto shown = timer.TimeLaunchMs(programs[p].first);
                failed |= !shown;
                // A failed launch is entered as 0, so each program still has launches values per
                // run.
                shown_ms[p].push_back(shown.value_or(0));
            }
        }
        for (std::size_t p = 0; p < programs.size(); ++p) {
            PrintExact(programs[p].second + "startup_shown_median_ms" + run,
                       Percentile(shown_ms[p], 0.5), "ms");
        }
    }
    LeavePhase(failed ? 2 : 0);
}

}  // namespace bench

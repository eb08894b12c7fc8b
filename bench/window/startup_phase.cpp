#include "bench/window/startup_phase.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/percentile.h"
#include "bench/support/report.h"
#include "bench/window/private_x_server.h"
#include "bench/window/shown_timer.h"

namespace bench {
namespace {

const char* const kProgram = THREADTEST_BENCH_PROGRAM;
const char* const kBareWindow = THREADTEST_BENCH_BARE_WINDOW;
const char* const kBareWidgetsWindow = THREADTEST_BENCH_BARE_WIDGETS_WINDOW;

struct Launches {
    const char* path;
    std::string prefix;
    std::vector<double> mapped_ms;
    std::vector<double> painted_ms;
};

// The target's floor, then the empty window the program was first set against.
constexpr const char* kFloors[][2] = {{"bare_widgets_", "widget_floor"}, {"bare_", "bare_qt"}};

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the one call names both.
bool MeasureStartup(Report& report, int runs, int launches) {
    const auto server = PrivateXServer::Start();
    if (!server) {
        std::fprintf(stderr, "window_bench: could not start Xvfb; start-up not measured\n");
        return false;
    }
    ShownTimer timer(server->Display());
    if (!timer.Ready()) {
        std::fprintf(stderr, "window_bench: could not watch %s; start-up not measured\n",
                     server->Display().c_str());
        return false;
    }
    int failed = 0;
    std::vector<Launches> programs = {{kProgram, "", {}, {}},
                                      {kBareWindow, "bare_", {}, {}},
                                      {kBareWidgetsWindow, "bare_widgets_", {}, {}}};
    // Not counted.
    for (const auto& program : programs) {
        failed += timer.TimeLaunch(program.path) ? 0 : 1;
    }
    const auto suffixes = RunSuffixes(runs);
    for (const auto& run : suffixes) {
        for (auto& program : programs) {
            program.mapped_ms.clear();
            program.painted_ms.clear();
        }
        for (int i = 0; i < launches; ++i) {
            for (auto& program : programs) {
                const auto times = timer.TimeLaunch(program.path);
                if (!times) {
                    ++failed;
                    continue;
                }
                program.mapped_ms.push_back(times->mapped_ms);
                program.painted_ms.push_back(times->painted_ms);
            }
        }
        for (const auto& program : programs) {
            const auto& p = program.prefix;
            report.Add({FigureName({p, "startup_shown_median_ms", run}),
                        Percentile(program.mapped_ms, 0.5), "ms"});
            report.Add({FigureName({p, "startup_painted_median_ms", run}),
                        Percentile(program.painted_ms, 0.5), "ms"});
        }
        for (const auto& [prefix, floor] : kFloors) {
            for (const char* moment : {"shown", "painted"}) {
                report.AddRatio(FigureName({"startup_", moment, "_ratio_vs_", floor, run}),
                                FigureName({"startup_", moment, "_median_ms", run}),
                                FigureName({prefix, "startup_", moment, "_median_ms", run}));
            }
        }
    }
    for (const auto& program : programs) {
        for (const char* moment : {"startup_shown_median_ms", "startup_painted_median_ms"}) {
            report.AddSpread(program.prefix + moment, suffixes);
        }
    }
    for (const auto& [prefix, floor] : kFloors) {
        for (const char* moment : {"shown", "painted"}) {
            report.AddSpread(FigureName({"startup_", moment, "_ratio_vs_", floor}), suffixes);
        }
    }
    report.Add({"startup_launches_per_run", static_cast<double>(launches), "count"});
    report.Add({"startup_failed_launches", static_cast<double>(failed), "count"});
    return failed == 0;
}

}  // namespace bench

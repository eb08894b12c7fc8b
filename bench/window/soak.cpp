#include "bench/window/soak.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>

#include "bench/support/figure.h"
#include "bench/support/phase_runner.h"
#include "bench/support/process_usage.h"
#include "bench/window/observed_application.h"
#include "bench/window/program_window.h"
#include "pipeline/item_list.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kMinute = 60s;
constexpr auto kLookEvery = 100ms;
constexpr double kMostGrowthPercent = 5;

// The longest the list can get with presses consumers and twice as many producers: what the
// producers can append at their fastest (one item each per 50 ms) in the 325 ms a consumer
// can spend away from the list (its 300 ms pause and one 25 ms pause), that is 7 each. Once
// every consumer is draining, they take out one item each per 25 ms, as fast as twice as many
// producers can put in at their fastest, and twice as fast as they do on average.
long ListLengthBound(int presses) {
    constexpr long kItemsPerProducer = (300 + 25) / 50 + 1;
    return 2L * presses * kItemsPerProducer;
}

}  // namespace

void RunSoak(int presses, int minutes) {
    const ObservedApplication application;
    ProgramWindow window;
    window.Press(presses);

    std::size_t longest_this_minute = 0;
    std::size_t longest = 0;
    QTimer look;
    look.setInterval(kLookEvery);
    QObject::connect(&look, &QTimer::timeout, &look, [&longest_this_minute] {
        longest_this_minute = std::max(longest_this_minute, pipeline::Count());
    });
    look.start();

    double resident_first = 0;
    double resident_last = 0;
    for (int minute = 1; minute <= minutes; ++minute) {
        RunEventLoopFor(kMinute);
        const double resident = ResidentKiB();
        const auto m = "_minute_" + std::to_string(minute);
        PrintFigure({"soak_rss_kib" + m, resident, "KiB"});
        PrintFigure({"soak_list_length" + m, static_cast<double>(pipeline::Count()), "count"});
        PrintFigure(
            {"soak_list_length_max" + m, static_cast<double>(longest_this_minute), "count"});
        longest = std::max(longest, longest_this_minute);
        longest_this_minute = 0;
        if (minute == 1) {
            resident_first = resident;
        }
        resident_last = resident;
    }

    const double growth = (resident_last - resident_first) / resident_first * 100;
    const bool memory_ok = growth < kMostGrowthPercent;
    const long bound = ListLengthBound(presses);
    const bool list_ok = static_cast<long>(longest) <= bound;
    PrintFigure({"soak_presses", static_cast<double>(presses), "count"});
    PrintFigure({"soak_minutes", static_cast<double>(minutes), "count"});
    PrintFigure({"soak_rss_growth_after_minute_1_percent", growth, "percent"});
    PrintFigure({"soak_rss_growth_target_percent", kMostGrowthPercent, "percent"});
    PrintFigure({"soak_rss_growth_ok", memory_ok ? 1.0 : 0.0, "bool"});
    PrintFigure({"soak_list_length_max", static_cast<double>(longest), "count"});
    PrintFigure({"soak_list_length_bound", static_cast<double>(bound), "count"});
    PrintFigure({"soak_list_length_bounded", list_ok ? 1.0 : 0.0, "bool"});
    LeavePhase(memory_ok && list_ok ? 0 : 1);
}

}  // namespace bench

#include "bench/pipeline/start_command_phase.h"

#include <chrono>
#include <string>
#include <thread>

#include "bench/support/figure.h"
#include "bench/support/process_usage.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void Print(const std::string& name, double value, const std::string& unit) {
    PrintFigure({name, value, unit}, true);
}

}  // namespace

void RunStartCommandPhase(Workers workers, int presses) {
    AttachRecorder(workers, 1024);
    std::vector<double> durations_ms;
    durations_ms.reserve(static_cast<std::size_t>(presses));
    std::this_thread::sleep_for(100ms);
    const double resident_before = ResidentKiB();

    for (int i = 0; i < presses; ++i) {
        const auto start = Clock::now();
        StartWorkers(workers);
        durations_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // A press comes from the event loop, never back to back with the last.
        std::this_thread::sleep_for(2ms);
    }
    // Every new thread has made its first pause and list operation by then.
    std::this_thread::sleep_for(1s);
    const double resident_after = ResidentKiB();

    const auto k = "_k" + std::to_string(presses);
    for (const double duration : durations_ms) {
        PrintSample("start_command_ms", duration, "ms");
    }
    Print("rss_per_press_kib" + k, (resident_after - resident_before) / presses, "KiB");
    Print("rss_before_kib" + k, resident_before, "KiB");
    Print("rss_after_kib" + k, resident_after, "KiB");
    Print("threads" + k, static_cast<double>(ThreadCount()), "count");
}

}  // namespace bench

#include "bench/phases.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/figure.h"
#include "bench/floor_workers.h"
#include "bench/gaps.h"
#include "bench/pause_stamps.h"
#include "bench/process_usage.h"
#include "bench/stamp_display.h"
#include "bench/stamp_recorder.h"
#include "pipeline/pause.h"
#include "pipeline/pipeline.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Print(const std::string& name, double value, const std::string& unit) {
    PrintFigure({name, value, unit}, true);
}

// Both kinds of worker mark their Shows into recorder; the pipeline's through a display.
// Neither is ever freed: the workers go on marking until the process ends.
StampRecorder& AttachRecorder(Workers workers, std::size_t capacity) {
    auto& recorder = *new StampRecorder(capacity);
    if (workers == Workers::kPipeline) {
        pipeline::AttachCountDisplay(*new StampDisplay(recorder));
    } else {
        SetFloorRecorder(&recorder);
    }
    return recorder;
}

void Start(Workers workers) {
    if (workers == Workers::kPipeline) {
        pipeline::StartCommand();
    } else {
        FloorStart();
    }
}

}  // namespace

void RunLoadPhase(const LoadPhase& phase) {
    constexpr std::size_t kRoom = std::size_t{1} << 18;
    StampRecorder& recorder = AttachRecorder(phase.workers, kRoom);
    auto& item_pause_ends = *new StampRecorder(kRoom);
    auto& cycle_pause_ends = *new StampRecorder(kRoom);
    SetPauseRecorders(&item_pause_ends, &cycle_pause_ends);
    if (phase.workers == Workers::kPipeline) {
        // Through the pipeline's own seam, a pause that sleeps just as the real one does, then
        // marks the moment it returned; the floor's sleeps go through the same function.
        pipeline::SetPauseFunction(&StampedPause);
    }
    for (int i = 0; i < phase.presses; ++i) {
        Start(phase.workers);
    }
    // Past the launches and the consumers' first pause, so that only the steady state counts.
    std::this_thread::sleep_for(1s);

    const auto k = "_k" + std::to_string(phase.presses);
    recorder.Open();
    item_pause_ends.Open();
    cycle_pause_ends.Open();
    const double cpu_start = ProcessCpuSeconds();
    const ContextSwitches switches_start = ProcessContextSwitches();
    const auto wall_start = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(200ms);
        const double elapsed = SecondsSince(wall_start);
        if (elapsed >= phase.max_seconds) {
            break;
        }
        if (elapsed >= phase.min_seconds &&
            (phase.min_item_gaps == 0 ||
             SplitShowGaps(recorder.Stamps()).item_overshoot_ms.size() >= phase.min_item_gaps)) {
            break;
        }
    }
    recorder.Close();
    item_pause_ends.Close();
    cycle_pause_ends.Close();
    const double cpu = ProcessCpuSeconds() - cpu_start;
    const ContextSwitches switches_end = ProcessContextSwitches();
    const double wall = SecondsSince(wall_start);

    Print("cpu_per_wall" + k, cpu / wall, "s/s");
    Print("wall_seconds" + k, wall, "s");
    Print("voluntary_switches_per_second" + k,
          static_cast<double>(switches_end.voluntary - switches_start.voluntary) / wall, "1/s");
    Print("involuntary_switches_per_second" + k,
          static_cast<double>(switches_end.involuntary - switches_start.involuntary) / wall, "1/s");
    Print("shows_per_second" + k, static_cast<double>(recorder.Claimed()) / wall, "1/s");

    if (phase.presses == 1) {
        // One consumer, so each recorder holds one thread's stamps, in order.
        const ShowGaps gaps = SplitShowGaps(recorder.Stamps());
        Print("item_interval_overshoot_median_ms", Percentile(gaps.item_overshoot_ms, 0.5), "ms");
        Print("item_interval_overshoot_p99_ms", Percentile(gaps.item_overshoot_ms, 0.99), "ms");
        Print("item_interval_gaps", static_cast<double>(gaps.item_overshoot_ms.size()), "count");
        const CyclePauses cycles =
            MatchCyclePauses(item_pause_ends.Stamps(), cycle_pause_ends.Stamps());
        Print("cycle_pause_overshoot_median_ms", Percentile(cycles.overshoot_ms, 0.5), "ms");
        Print("cycle_pause_overshoot_p99_ms", Percentile(cycles.overshoot_ms, 0.99), "ms");
        Print("cycle_pauses", static_cast<double>(cycles.overshoot_ms.size()), "count");
        Print("cycle_empty_checks", static_cast<double>(cycles.empty_checks), "count");
        Print("show_cycle_gap_overshoot_median_ms", Percentile(gaps.cycle_overshoot_ms, 0.5), "ms");
        Print("show_cycle_gap_overshoot_p99_ms", Percentile(gaps.cycle_overshoot_ms, 0.99), "ms");
    }
}

void RunStartPhase(Workers workers, int presses) {
    AttachRecorder(workers, 1024);
    std::vector<double> durations_ms;
    durations_ms.reserve(static_cast<std::size_t>(presses));
    std::this_thread::sleep_for(100ms);
    const double resident_before = ResidentKiB();

    for (int i = 0; i < presses; ++i) {
        const auto start = Clock::now();
        Start(workers);
        durations_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // A press comes from the event loop, never back to back with the last.
        std::this_thread::sleep_for(2ms);
    }
    // Every new thread has made its first pause and list operation by then.
    std::this_thread::sleep_for(1s);
    const double resident_after = ResidentKiB();

    const auto k = "_k" + std::to_string(presses);
    Print("start_command_median_ms", Percentile(durations_ms, 0.5), "ms");
    Print("start_command_p99_ms", Percentile(durations_ms, 0.99), "ms");
    Print("start_command_max_ms", Percentile(durations_ms, 1.0), "ms");
    Print("rss_per_press_kib" + k, (resident_after - resident_before) / presses, "KiB");
    Print("rss_before_kib" + k, resident_before, "KiB");
    Print("rss_after_kib" + k, resident_after, "KiB");
    Print("threads" + k, static_cast<double>(ThreadCount()), "count");
}

}  // namespace bench

#include "bench/pipeline/load_phase.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "bench/pipeline/show_gaps.h"
#include "bench/pipeline/stamped_pause.h"
#include "bench/support/figure.h"
#include "bench/support/process_usage.h"
#include "bench/support/stamp_recorder.h"
#include "pipeline/pause.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// From this many presses on, each press is timed and the memory they add is measured.
constexpr int kTimedPresses = 1000;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Print(const std::string& name, double value, const std::string& unit) {
    PrintFigure({name, value, unit}, true);
}

void PrintSamples(const std::string& name, const std::vector<double>& values) {
    for (const double value : values) {
        PrintSample(name, value, "ms");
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
    const auto k = "_k" + std::to_string(phase.presses);
    const double resident_before = ResidentKiB();
    for (int i = 0; i < phase.presses; ++i) {
        const auto start = Clock::now();
        StartWorkers(phase.workers);
        if (phase.presses >= kTimedPresses) {
            PrintSample("start_command_ms",
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                        "ms");
            // A press comes from the event loop, never back to back with the last.
            std::this_thread::sleep_for(1ms);
        }
    }
    // Past the launches and the consumers' first pause, so that only the steady state counts.
    std::this_thread::sleep_for(1s);
    if (phase.presses >= kTimedPresses) {
        Print("rss_per_press_kib" + k, (ResidentKiB() - resident_before) / phase.presses, "KiB");
        Print("threads" + k, static_cast<double>(ThreadCount()), "count");
    }

    recorder.Open();
    item_pause_ends.Open();
    cycle_pause_ends.Open();
    const std::uint64_t appended_start = ProducerPausesEnded();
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
    const std::uint64_t appended = ProducerPausesEnded() - appended_start;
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
    Print("appended_per_second" + k, static_cast<double>(appended) / wall, "1/s");
    if (appended > 0) {
        // About 1 while the consumers keep up: each item appended is shown once before removal.
        Print("shows_per_appended_item" + k,
              static_cast<double>(recorder.Claimed()) / static_cast<double>(appended), "ratio");
    }

    if (phase.presses == 1) {
        // One consumer, so each recorder holds one thread's stamps, in order.
        const ShowGaps gaps = SplitShowGaps(recorder.Stamps());
        PrintSamples("item_interval_overshoot_ms", gaps.item_overshoot_ms);
        PrintSamples("show_cycle_gap_overshoot_ms", gaps.cycle_overshoot_ms);
        const CyclePauses cycles =
            MatchCyclePauses(item_pause_ends.Stamps(), cycle_pause_ends.Stamps());
        PrintSamples("cycle_pause_overshoot_ms", cycles.overshoot_ms);
        Print("cycle_empty_checks", static_cast<double>(cycles.empty_checks), "count");
    }
}

}  // namespace bench

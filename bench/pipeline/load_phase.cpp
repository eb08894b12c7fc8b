#include "bench/pipeline/load_phase.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/phase_runner.h"
#include "bench/support/process_usage.h"
#include "bench/support/report.h"
#include "bench/support/sleeper_floor.h"
#include "bench/support/stamp_recorder.h"
#include "pipeline/pipeline.h"
#include "pipeline/system_calls.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTimedPresses = 1000;
constexpr double kItemPauseMs = 25;
constexpr double kCyclePauseMs = 300;
// Halfway between a gap within a drain and the shortest gap between drains.
constexpr double kDrainSplitMs = kItemPauseMs + kCyclePauseMs / 2;
constexpr std::size_t kRoom = std::size_t{1} << 18;
constexpr double kLeastSeconds = 5;
constexpr double kMostSeconds = 40;

// A display that only marks when each count was shown: about the cheapest hand-over there is,
// so that what is measured is the pipeline.
class StampDisplay final : public pipeline::CountDisplay {
public:
    explicit StampDisplay(StampRecorder& recorder) : recorder_(recorder) {}

    void Show(std::string /*text*/) override { recorder_.Record(); }

private:
    StampRecorder& recorder_;
};

// Both kinds of worker mark their Shows into the recorder returned. Neither is ever freed: the
// workers go on marking until the process ends.
StampRecorder& AttachRecorder(Workers workers) {
    auto& recorder = *new StampRecorder(kRoom);
    if (workers == Workers::kPipeline) {
        pipeline::AttachCountDisplay(*new StampDisplay(recorder));
    } else {
        SetFloorRecorder(&recorder);
    }
    return recorder;
}

void StartWorkers(Workers workers) {
    if (workers == Workers::kPipeline) {
        pipeline::StartCommand();
    } else {
        FloorStart();
    }
}

double Milliseconds(std::int64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

// All stamps are steady-clock nanoseconds of one consumer, in order. Each gap between two
// consecutive Shows within a drain, less the 25 ms pause.
std::vector<double> ItemGapOvershootsMs(const std::vector<std::int64_t>& shows) {
    std::vector<double> overshoots;
    for (std::size_t i = 1; i < shows.size(); ++i) {
        if (const double gap = Milliseconds(shows[i] - shows[i - 1]); gap < kDrainSplitMs) {
            overshoots.push_back(gap - kItemPauseMs);
        }
    }
    return overshoots;
}

// The time from the end of each drain to the next count check, less the 300 ms pause.
// item_pause_ends: when each 25 ms pause returned, right before its removal; the last one of a
// drain is followed by the removal that emptied the list. cycle_pause_ends: when each 300 ms
// pause returned, right before its count check.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the names say which is which at the call.
std::vector<double> CyclePauseOvershootsMs(const std::vector<std::int64_t>& item_pause_ends,
                                           const std::vector<std::int64_t>& cycle_pause_ends) {
    std::vector<double> overshoots;
    auto item = item_pause_ends.begin();
    for (std::size_t i = 1; i < cycle_pause_ends.size(); ++i) {
        // The last item pause between the two checks, if any, ended the drain.
        std::int64_t drain_end = 0;
        for (; item != item_pause_ends.end() && *item < cycle_pause_ends[i]; ++item) {
            drain_end = *item > cycle_pause_ends[i - 1] ? *item : drain_end;
        }
        if (drain_end != 0) {
            overshoots.push_back(Milliseconds(cycle_pause_ends[i] - drain_end) - kCyclePauseMs);
        }
    }
    return overshoots;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void PrintSamples(const std::string& name, const std::vector<double>& values) {
    for (const double value : values) {
        PrintSample(name, value, "ms");
    }
}

void Press(Workers workers, int presses, const std::string& k) {
    const double resident_before = ResidentKiB();
    std::vector<double> start_ms;
    for (int i = 0; i < presses; ++i) {
        const auto start = Clock::now();
        StartWorkers(workers);
        if (presses >= kTimedPresses) {
            start_ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // A press comes from the event loop, never back to back with the last.
            std::this_thread::sleep_for(1ms);
        }
    }
    // Past the launches and the consumers' first pause, so that only the steady state counts.
    std::this_thread::sleep_for(1s);
    if (!start_ms.empty()) {
        PrintExact("rss_per_press_kib" + k, (ResidentKiB() - resident_before) / presses, "KiB");
        PrintExact("start_command_median_ms" + k, Percentile(start_ms, 0.5), "ms");
        PrintExact("start_command_p99_ms" + k, Percentile(start_ms, 0.99), "ms");
        PrintSamples("start_command_ms", start_ms);
    }
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the one call names each.
void RunLoadPhase(Workers workers, int presses, std::size_t min_item_gaps) {
    StampRecorder& shows = AttachRecorder(workers);
    auto& item_pause_ends = *new StampRecorder(kRoom);
    auto& cycle_pause_ends = *new StampRecorder(kRoom);
    SetPauseRecorders(&item_pause_ends, &cycle_pause_ends);
    if (workers == Workers::kPipeline) {
        // Through the pipeline's own seam, a pause that sleeps just as the real one does, then
        // marks the moment it returned; the floor's sleeps go through the same function.
        pipeline::system_calls.pause.Replace(&StampedPause);
    }
    const auto k = "_k" + std::to_string(presses);
    Press(workers, presses, k);

    for (StampRecorder* recorder : {&shows, &item_pause_ends, &cycle_pause_ends}) {
        recorder->Open();
    }
    const std::uint64_t appended_start = ProducerPausesEnded();
    const double cpu_start = ProcessCpuSeconds();
    const auto wall_start = Clock::now();
    do {
        std::this_thread::sleep_for(200ms);
    } while (SecondsSince(wall_start) < kMostSeconds &&
             (SecondsSince(wall_start) < kLeastSeconds ||
              (min_item_gaps > 0 && ItemGapOvershootsMs(shows.Stamps()).size() < min_item_gaps)));
    for (StampRecorder* recorder : {&shows, &item_pause_ends, &cycle_pause_ends}) {
        recorder->Close();
    }
    const auto appended = static_cast<double>(ProducerPausesEnded() - appended_start);
    PrintExact("cpu_per_wall" + k, (ProcessCpuSeconds() - cpu_start) / SecondsSince(wall_start),
               "s/s");
    if (appended > 0) {
        // About 1 while the consumers keep up: each item appended is shown once before removal.
        PrintExact("shows_per_appended_item" + k, static_cast<double>(shows.Claimed()) / appended,
                   "ratio");
    }
    if (presses == 1) {
        // One consumer, so each recorder holds one thread's stamps, in order.
        PrintSamples("item_interval_overshoot_ms", ItemGapOvershootsMs(shows.Stamps()));
        PrintSamples("cycle_pause_overshoot_ms",
                     CyclePauseOvershootsMs(item_pause_ends.Stamps(), cycle_pause_ends.Stamps()));
    }
}

}  // namespace bench

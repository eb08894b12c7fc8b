#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "own_process.h"
#include "pipeline/start_command.h"
#include "recording_display.h"

namespace pipeline {
namespace {

using namespace std::chrono_literals;

using Shows = std::vector<RecordingDisplay::Shown>;

// A lone consumer's drain ends on "1": its first pause-long gap between shows follows that.
bool FirstDrainEnded(const Shows& shows) {
    for (std::size_t i = 1; i < shows.size(); ++i) {
        if (shows[i].at - shows[i - 1].at >= 300ms) {
            return true;
        }
    }
    return false;
}

bool FortyShown(const Shows& shows) { return shows.size() >= 40; }

struct Case {
    int presses;
    bool zero_allowed;  // several consumers can find the list emptied between their two counts
    RecordingDisplay::Enough enough;
};

void PrintTo(const Case& test, std::ostream* out) {
    *out << test.presses << " presses, \"0\" " << (test.zero_allowed ? "allowed" : "refused");
}

// Real threads and real sleeps: only what a sleep guarantees is asserted (never early, never
// more items than the producers had time to append).
class Smoke : public ::testing::TestWithParam<Case> {
protected:
    Smoke() { ClaimProcess(); }
};

TEST_P(Smoke, StartedPipelineShowsCountsNoSoonerAndNoLargerThanItsPausesAllow) {
    const auto [presses, zero_allowed, enough] = GetParam();
    RecordingDisplay display;
    const auto first_press = RecordingDisplay::RealNow();
    auto last_press = first_press;
    for (int i = 0; i < presses; ++i) {
        last_press = RecordingDisplay::RealNow();  // before the press replaces the list
        StartCommand();
    }
    ASSERT_TRUE(display.WaitUntil(enough, 30s)) << "the consumers showed too few counts";

    const auto shows = display.Shows();
    EXPECT_GE(shows.front().at - first_press, 300ms) << "a consumer showed before its pause";
    for (std::size_t i = 0; i < shows.size(); ++i) {
        const auto& text = shows[i].text;
        std::size_t count = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        ASSERT_TRUE(error == std::errc{} && end == text.data() + text.size())
            << "not a count: " << text;
        EXPECT_TRUE(count > 0 || zero_allowed) << "\"0\" shown with a single consumer";
        // Each producer appends at most once a 50 ms pause, plus the one it was pausing for
        // when the list was replaced.
        const auto cycles = static_cast<std::size_t>((shows[i].at - last_press) / 50ms) + 1;
        EXPECT_LE(count, 2 * static_cast<std::size_t>(presses) * cycles)
            << "more items counted than the producers could append";
        if (presses == 1 && i > 0) {
            EXPECT_GE(shows[i].at - shows[i - 1].at, 25ms) << "a drain step came early";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pipeline, Smoke,
                         ::testing::Values(Case{1, false, &FirstDrainEnded},
                                           Case{4, true, &FortyShown}),
                         [](const auto& test) {
                             const int presses = test.param.presses;
                             return std::to_string(presses) + (presses == 1 ? "Press" : "Presses");
                         });

}  // namespace
}  // namespace pipeline

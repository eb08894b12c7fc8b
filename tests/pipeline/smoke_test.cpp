#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "pipeline/start_command.h"
#include "recording_display.h"

namespace pipeline {
namespace {

using namespace std::chrono_literals;

// Digits only, no sign, no separators, no leading zero.
bool IsDecimalCount(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           (text == "0" || text.front() != '0');
}

// Real threads and real sleeps: only what a sleep guarantees is asserted (never early).
TEST(Smoke, StartedPipelineShowsDecimalCountsNoSoonerThanItsPausesAllow) {
    RecordingDisplay display;
    const auto started = std::chrono::steady_clock::now().time_since_epoch();
    StartCommand();
    ASSERT_TRUE(display.WaitForShows(8, 60s)) << "the consumer showed too few counts";

    const auto shows = display.Shows();
    EXPECT_GE(shows.front().at - started, 300ms);
    for (std::size_t i = 0; i < shows.size(); ++i) {
        EXPECT_TRUE(IsDecimalCount(shows[i].text) && shows[i].text != "0") << shows[i].text;
        if (i > 0) {
            EXPECT_GE(shows[i].at - shows[i - 1].at, 25ms);
        }
    }
}

// Several consumers share the list, so one may find it emptied between its two counts and
// show "0"; whatever it shows is still a plain decimal count.
TEST(Smoke, SeveralPressesShowOnlyDecimalCounts) {
    RecordingDisplay display;
    for (int i = 0; i < 4; ++i) {
        StartCommand();
    }
    ASSERT_TRUE(display.WaitForShows(40, 60s)) << "the consumers showed too few counts";
    for (const auto& text : display.Texts()) {
        EXPECT_TRUE(IsDecimalCount(text)) << text;
    }
}

}  // namespace
}  // namespace pipeline

#include "pipeline/random.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace pipeline {
namespace {

TEST(Random, DrawsEveryValueFrom0To99AboutEquallyOften) {
    Reseed(20261218);
    constexpr int kDraws = 100000;
    std::array<int, 100> seen{};
    for (int i = 0; i < kDraws; ++i) {
        const int value = DrawPercent();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 99);
        ++seen[static_cast<std::size_t>(value)];
    }
    // 1000 expected per value, standard deviation about 31: a fixed seed keeps this exact.
    for (int count : seen) {
        EXPECT_GT(count, 850);
        EXPECT_LT(count, 1150);
    }
}

TEST(Random, ReseedRepeatsTheSequence) {
    const auto draw = [] {
        std::vector<int> values;
        values.reserve(50);
        for (int i = 0; i < 50; ++i) {
            values.push_back(DrawPercent());
        }
        return values;
    };
    Reseed(7);
    const auto first = draw();
    Reseed(7);
    EXPECT_EQ(draw(), first);
    Reseed(8);
    EXPECT_NE(draw(), first);
}

TEST(Random, ClockSeedMovesWithTheClock) {
    const auto before = ClockSeed();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(ClockSeed(), before);
}

// Draws from many threads while another reseeds: every value stays in range.
TEST(Random, ConcurrentDrawsAndReseedsStayInRange) {
    std::vector<std::thread> threads;
    threads.reserve(5);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 20000; ++i) {
                const int value = DrawPercent();
                ASSERT_TRUE(value >= 0 && value <= 99);
            }
        });
    }
    threads.emplace_back([] {
        for (int i = 0; i < 2000; ++i) {
            Reseed(ClockSeed());
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace
}  // namespace pipeline

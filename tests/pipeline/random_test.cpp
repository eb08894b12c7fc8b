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

// A counter or any fixed step passes the test above, yet each draw then gives away the next:
// the (draw, next draw) pairs, taken by tenths, would fill only a few of their 100 cells.
TEST(Random, SuccessiveDrawsAreIndependent) {
    Reseed(20261218);
    constexpr int kPairs = 50000;
    std::array<int, 100> cells{};
    for (int i = 0; i < kPairs; ++i) {
        const auto first = static_cast<std::size_t>(DrawPercent() / 10);
        const auto second = static_cast<std::size_t>(DrawPercent() / 10);
        ++cells[first * 10 + second];
    }
    constexpr double kExpected = kPairs / 100.0;
    double chi_square = 0;
    for (int count : cells) {
        chi_square += (count - kExpected) * (count - kExpected) / kExpected;
    }
    // 99 degrees of freedom: mean 99, standard deviation 14; above 180 by chance about once in
    // a million seeds.
    EXPECT_LT(chi_square, 180.0) << "successive draws depend on each other";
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

// Serialized draws each take a step of the one sequence of their own: drawn from four threads
// at once they give exactly the values one thread draws after the same seed, only interleaved.
// Draws that overlap would repeat some steps and skip others.
TEST(Random, ConcurrentDrawsTakeEachStepOfTheSequenceOnce) {
    constexpr int kThreads = 4;
    constexpr int kDrawsEach = 50000;
    Reseed(20261219);
    std::array<int, 100> alone{};
    for (int i = 0; i < kThreads * kDrawsEach; ++i) {
        ++alone[static_cast<std::size_t>(DrawPercent())];
    }

    Reseed(20261219);
    std::array<std::array<int, 100>, kThreads> each{};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (auto& seen : each) {
        threads.emplace_back([&seen] {
            for (int i = 0; i < kDrawsEach; ++i) {
                ++seen[static_cast<std::size_t>(DrawPercent())];
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::array<int, 100> together{};
    for (const auto& seen : each) {
        for (std::size_t value = 0; value < together.size(); ++value) {
            together[value] += seen[value];
        }
    }
    EXPECT_EQ(together, alone) << "draws made at once repeated or skipped steps of the sequence";
}

// Draws from many threads while another reseeds. Even unserialized, the values would stay in
// range: only ThreadSanitizer, which reports the race, can fail this.
TEST(Random, ConcurrentDrawsAndReseedsRaceFreeUnderThreadSanitizer) {
    std::vector<std::thread> threads;
    threads.reserve(5);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 20000; ++i) {
                DrawPercent();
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

/*
 * Exercises the current list and the run flag, which are state of the whole process and not
 * objects a test can create. Tests therefore share them: most begin with ReplaceWithEmpty to drop
 * what an earlier one left, while two check the starting state and depend on nothing having
 * touched it before them.
 */
#include "pipeline/item_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pipeline {
namespace {

using Items = std::vector<std::string>;

TEST(ItemList, ANewListIsEmptyAndReplacingDiscardsEveryItem) {
    // Read with no reset before it, so this test has to run ahead of any that leaves items in the
    // list.
    EXPECT_EQ(Count(), 0u);
    for (int i = 0; i < 5; ++i) {
        Append("test2");
    }
    ReplaceWithEmpty();
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(Snapshot(), Items{});
    Append("test1");
    EXPECT_EQ(Snapshot(), Items{"test1"});
}

TEST(ItemList, KeepsAppendOrderAndRemovesTheOldest) {
    ReplaceWithEmpty();
    for (const char* text : {"test1", "test2", "test1"}) {
        Append(text);
    }
    EXPECT_EQ(Count(), 3u);
    EXPECT_TRUE(RemoveFirst());
    EXPECT_EQ(Snapshot(), (Items{"test2", "test1"}));
}

TEST(ItemList, RemoveFirstOnEmptyListReportsItAndChangesNothing) {
    ReplaceWithEmpty();
    EXPECT_FALSE(RemoveFirst());
    EXPECT_EQ(Count(), 0u);
    Append("test1");
    EXPECT_TRUE(RemoveFirst());
    EXPECT_FALSE(RemoveFirst());
    EXPECT_EQ(Count(), 0u);
}

TEST(RunFlag, IsFalseUntilSetAndThenStaysTrue) {
    // Holds only while no earlier test in the same process has set the flag, as nothing here
    // clears it.
    EXPECT_FALSE(ReadRunFlag());
    SetRunFlag();
    EXPECT_TRUE(ReadRunFlag());
    ReplaceWithEmpty();
    SetRunFlag();
    EXPECT_TRUE(ReadRunFlag());
}

// Many appenders and removers at once: nothing may be lost or removed twice. Writes left
// unguarded break the list in any build; a count read outside the lock shows only as the thread
// sanitizer's report.
TEST(ItemList, ConcurrentAppendsAndRemovalsBalanceAndRaceFreeUnderThreadSanitizer) {
    ReplaceWithEmpty();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    std::atomic<int> removed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kPerThread; ++i) {
                Append("test1");
            }
        });
        threads.emplace_back([&removed] {
            for (int i = 0; i < kPerThread; ++i) {
                // Another remover may empty the list between the two calls, so only a removal that
                // reports success is counted.
                if (Count() > 0 && RemoveFirst()) {
                    removed.fetch_add(1);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // With 20,000 appended and, say, 12,000 removed, exactly 8,000 must remain. The joins above
    // make both numbers final.
    EXPECT_EQ(Count(), static_cast<std::size_t>(kThreads * kPerThread - removed.load()));
}

}  // namespace
}  // namespace pipeline

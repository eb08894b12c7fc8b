#include "pipeline/text_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pipeline {
namespace {

std::vector<std::string> Contents(const TextRing& ring) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < ring.Size(); ++i) {
        texts.push_back(ring[i]);
    }
    return texts;
}

// The ring's first slot moves as texts are taken: growing while the texts wrap past the block's
// end must keep them in order, and so must taking them round the end.
TEST(TextRing, KeepsFirstInFirstOutAcrossTheBlocksEndAndWhileGrowing) {
    TextRing ring;
    std::vector<std::string> expected;
    int next = 0;
    const auto push = [&](int count) {
        for (int i = 0; i < count; ++i) {
            expected.push_back(std::to_string(next));
            ring.PushBack(std::to_string(next++));
        }
    };
    const auto pop = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(ring.PopFront(), expected.front()) << "the ring gave out of order";
            expected.erase(expected.begin());
        }
    };
    push(10);
    pop(7);
    push(12);  // wraps past the end of the first block of 16
    EXPECT_EQ(Contents(ring), expected) << "texts wrapped past the block's end";
    push(30);  // grows twice while wrapped
    EXPECT_EQ(Contents(ring), expected) << "texts reordered while the block grew";
    pop(40);
    push(5);
    pop(10);
    EXPECT_EQ(ring.Size(), 0u);
}

TEST(TextRing, SwapExchangesWholeQueues) {
    TextRing full;
    for (const char* text : {"test1", "test2", "test1"}) {
        full.PushBack(text);
    }
    full.PopFront();
    TextRing empty;
    empty.Swap(full);
    EXPECT_EQ(full.Size(), 0u);
    EXPECT_EQ(Contents(empty), (std::vector<std::string>{"test2", "test1"}));
    full.PushBack("test2");
    EXPECT_EQ(Contents(full), std::vector<std::string>{"test2"});
}

}  // namespace
}  // namespace pipeline

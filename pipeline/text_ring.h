#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pipeline {

// Texts first in, first out, in one block of slots that is used round and round: once the block
// has grown to the longest the queue has been, adding and removing allocate and free nothing.
// Small enough to share a cache line with the lock that guards it, as item_list.cpp asserts.
class TextRing {
public:
    std::size_t Size() const { return size_; }

    // Adds text after the last one; when every slot is taken, the block doubles first.
    void PushBack(std::string text);

    // Takes out the first text. The ring must not be empty.
    std::string PopFront();

    // The text at position index, 0 being the first.
    const std::string& operator[](std::size_t index) const;

    void Swap(TextRing& other) noexcept;

private:
    std::unique_ptr<std::string[]> slots_;
    std::uint32_t capacity_ = 0;  // 0 or a power of two
    std::uint32_t first_ = 0;
    std::uint32_t size_ = 0;
};

}  // namespace pipeline

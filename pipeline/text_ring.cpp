/*
 * Keeps the queue as size_ slots starting at first_ and wraps positions with the mask capacity_ -
 * 1, which works because capacities run 16, 32, 64 and so on. Nothing here locks, so callers must
 * serialize access.
 */
#include "pipeline/text_ring.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace pipeline {
namespace {

constexpr std::uint32_t kFirstCapacity = 16;

}  // namespace

void TextRing::PushBack(std::string text) {
    if (size_ == capacity_) {
        // From 2^31 slots, doubling would wrap to 0 in 32 bits.
        if (capacity_ > std::numeric_limits<std::uint32_t>::max() / 2) {
            throw std::length_error("TextRing is full");
        }
        const std::uint32_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
        // Allocated before any member changes, so a failure leaves the queue intact.
        auto slots = std::make_unique<std::string[]>(capacity);
        for (std::uint32_t i = 0; i < size_; ++i) {
            // Unwraps into queue order: with capacity 16 and first_ 14, i = 3 reads slot 17 & 15 =
            // 1.
            slots[i] = std::move(slots_[(first_ + i) & (capacity_ - 1)]);
        }
        slots_ = std::move(slots);
        capacity_ = capacity;
        first_ = 0;
    }
    slots_[(first_ + size_) & (capacity_ - 1)] = std::move(text);
    ++size_;
}

std::string TextRing::PopFront() {
    // The slot keeps a moved-from text, which holds no memory of its own.
    std::string text = std::move(slots_[first_]);
    first_ = (first_ + 1) & (capacity_ - 1);
    --size_;
    return text;
}

const std::string& TextRing::operator[](std::size_t index) const {
    return slots_[(first_ + index) & (capacity_ - 1)];
}

void TextRing::Swap(TextRing& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(capacity_, other.capacity_);
    std::swap(first_, other.first_);
    std::swap(size_, other.size_);
}

}  // namespace pipeline

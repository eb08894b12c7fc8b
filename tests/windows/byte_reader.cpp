/*
 * Field reads go through Take, which checks the count before it moves the shared offset, so a
 * failed Take consumes nothing.
 */
#include "byte_reader.h"

#include <stdexcept>

namespace winres {

ByteReader::ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

std::uint16_t ByteReader::U16() {
    const auto b = Take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ByteReader::U32() {
    // Separate statements fix the order: the low half comes first in the bytes.
    const std::uint32_t low = U16();
    const std::uint32_t high = U16();
    return low | (high << 16);
}

std::u16string ByteReader::Utf16z() {
    std::u16string text;
    for (char16_t c = static_cast<char16_t>(U16()); c != 0; c = static_cast<char16_t>(U16())) {
        text.push_back(c);
    }
    return text;
}

std::span<const std::uint8_t> ByteReader::Take(std::size_t count) {
    // Comparing with what remains cannot overflow, as offset_ + count could.
    if (count > Remaining()) {
        throw std::runtime_error("read past the end at offset " + std::to_string(offset_));
    }
    const auto taken = bytes_.subspan(offset_, count);
    offset_ += count;
    return taken;
}

void ByteReader::Skip(std::size_t count) { Take(count); }

// At offset 6 this skips 2 bytes, at 8 none; it stops at the end instead of throwing.
void ByteReader::AlignTo4() {
    // The last item of a range may end unpadded.
    const std::size_t padding = (4 - offset_ % 4) % 4;
    offset_ += padding < Remaining() ? padding : Remaining();
}

}  // namespace winres

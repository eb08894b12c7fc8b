#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace winres {

// Reads little-endian fields from a byte range. Every read is bounds-checked and throws
// std::runtime_error past the end, so a malformed file fails a test instead of passing it.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes);

    std::uint16_t U16();
    std::uint32_t U32();
    // A UTF-16 text up to its terminating zero, which is consumed but not returned.
    std::u16string Utf16z();
    std::span<const std::uint8_t> Take(std::size_t count);
    void Skip(std::size_t count);
    // Skips padding up to the next multiple of four, counted from the start of the range.
    void AlignTo4();

    std::size_t Offset() const { return offset_; }
    std::size_t Remaining() const { return bytes_.size() - offset_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace winres

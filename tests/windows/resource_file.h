#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace winres {

// Predefined resource types.
inline constexpr std::uint16_t kIconType = 3;
inline constexpr std::uint16_t kGroupIconType = 14;
inline constexpr std::uint16_t kVersionType = 16;

// A resource's type or name: a number, or a text when the text is not empty.
struct ResourceId {
    std::uint16_t number = 0;
    std::u16string text;

    bool operator==(const ResourceId&) const = default;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

// The resources of a compiled .res file in file order, without the empty entry that opens
// every such file. Throws std::runtime_error when the file is malformed.
std::vector<Resource> ReadResourceFile(std::span<const std::uint8_t> bytes);

}  // namespace winres

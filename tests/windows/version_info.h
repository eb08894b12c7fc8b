#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace winres {

// One block of a version resource: VS_VERSIONINFO itself, StringFileInfo, a string table, a
// string, VarFileInfo or a Var. They all share one layout: length, value length, type, key,
// value, children.
struct VersionNode {
    std::u16string key;
    bool is_text = false;
    // The value's bytes; a text is UTF-16 with its terminating zero, if stored.
    std::vector<std::uint8_t> value;
    std::vector<VersionNode> children;

    // The value as text, without the terminating zero.
    std::u16string Text() const;
};

// Parses the data of an RT_VERSION resource. Throws std::runtime_error when it is malformed.
VersionNode ParseVersionInfo(std::span<const std::uint8_t> data);

}  // namespace winres

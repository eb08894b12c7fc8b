/*
 * Turns the bytes of a version resource into a tree of VersionNode. ParseVersionInfo puts one
 * ByteReader over the whole data, and ReadNode reads a block and calls itself for each child, so
 * the offset where one child stops is where the search for its next sibling begins. A malformed
 * block throws, so no partial tree is returned.
 */
#include "version_info.h"

#include <stdexcept>

#include "byte_reader.h"

namespace winres {
namespace {

VersionNode ReadNode(ByteReader& reader) {
    const std::size_t start = reader.Offset();
    const std::uint16_t length = reader.U16();
    const std::uint16_t value_length = reader.U16();
    const std::uint16_t type = reader.U16();
    if (type > 1) {
        throw std::runtime_error("version block of unknown type " + std::to_string(type));
    }
    // length includes the six header bytes already read. The lower bound is tested first because
    // length - 6u is unsigned and would wrap for a smaller length.
    if (length < 6 || length - 6u > reader.Remaining()) {
        throw std::runtime_error("version block length out of range");
    }
    const std::size_t end = start + length;
    // Padding precedes whatever follows inside the block; a block may end unpadded.
    const auto pad = [&] {
        if (reader.Offset() < end) {
            reader.AlignTo4();
        }
    };

    VersionNode node;
    node.is_text = type == 1;
    node.key = reader.Utf16z();
    pad();
    // A text's value length counts UTF-16 units, a binary value's counts bytes.
    const auto value = reader.Take(node.is_text ? 2 * std::size_t{value_length} : value_length);
    node.value.assign(value.begin(), value.end());
    for (pad(); reader.Offset() < end; pad()) {
        node.children.push_back(ReadNode(reader));
    }
    // The reader is bounded by the whole data, not by this block, so a key, value or child can run
    // past end without failing earlier.
    if (reader.Offset() > end) {
        throw std::runtime_error("version block overruns its length");
    }
    return node;
}

}  // namespace

std::u16string VersionNode::Text() const {
    std::u16string text;
    // Low byte first: 0x19, 0x04 gives 0x0419. An odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        text.push_back(static_cast<char16_t>(value[i] | (value[i + 1] << 8)));
    }
    if (!text.empty() && text.back() == u'\0') {
        text.pop_back();
    }
    return text;
}

VersionNode ParseVersionInfo(std::span<const std::uint8_t> data) {
    ByteReader reader(data);
    VersionNode root = ReadNode(reader);
    if (reader.Remaining() != 0) {
        throw std::runtime_error("bytes after the version block");
    }
    return root;
}

}  // namespace winres

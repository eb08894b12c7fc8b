/*
 * Decodes the bytes of a .res file in one forward pass over a single ByteReader. Each turn of the
 * loop reads one entry, header before data, with ReadId decoding the two identifiers. Malformed
 * input throws, so no partial list is returned.
 */
#include "resource_file.h"

#include <stdexcept>

#include "byte_reader.h"

namespace winres {
namespace {

// 0xFFFF announces a number in the next unit; another nonzero value is already the text's first
// character, so it is kept in front of the rest.
ResourceId ReadId(ByteReader& reader) {
    const std::uint16_t first = reader.U16();
    if (first == 0xFFFF) {
        return ResourceId{.number = reader.U16(), .text = {}};
    }
    std::u16string text;
    // Zero is the terminator itself; reading on would swallow the next field.
    if (first != 0) {
        text.push_back(static_cast<char16_t>(first));
        text += reader.Utf16z();
    }
    if (text.empty()) {
        throw std::runtime_error("resource id is an empty text");
    }
    return ResourceId{.number = 0, .text = text};
}

}  // namespace

std::vector<Resource> ReadResourceFile(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    std::vector<Resource> resources;
    bool first = true;
    while (reader.Remaining() > 0) {
        const std::size_t start = reader.Offset();
        const std::uint32_t data_size = reader.U32();
        const std::uint32_t header_size = reader.U32();
        Resource resource;
        resource.type = ReadId(reader);
        resource.name = ReadId(reader);
        reader.AlignTo4();
        reader.U32();  // data version
        reader.U16();  // memory flags
        resource.language = reader.U16();
        reader.U32();  // version
        reader.U32();  // characteristics
        // Checked before the unsigned subtraction below, which would otherwise wrap to a huge
        // skip.
        if (reader.Offset() - start > header_size) {
            throw std::runtime_error("resource header longer than its stated size");
        }
        reader.Skip(start + header_size - reader.Offset());
        const auto data = reader.Take(data_size);
        resource.data.assign(data.begin(), data.end());
        reader.AlignTo4();

        if (first) {
            // A .res file opens with an empty entry of type 0 that marks the format.
            if (data_size != 0 || resource.type != ResourceId{}) {
                throw std::runtime_error("not a 32-bit .res file");
            }
            first = false;
            continue;
        }
        resources.push_back(std::move(resource));
    }
    // Still true only when there were no bytes at all.
    if (first) {
        throw std::runtime_error("empty .res file");
    }
    return resources;
}

}  // namespace winres

// Reads the compiled resource back and checks the program's icon and version record field by
// field, as Windows would find them in the executable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_reader.h"
#include "resource_file.h"
#include "version_info.h"

namespace {

using winres::ByteReader;
using winres::Resource;
using winres::ResourceId;
using winres::VersionNode;

// The project's version, as the build gives it.
constexpr std::uint32_t kVersionHigh = (THREADTEST_VERSION_MAJOR << 16U) | THREADTEST_VERSION_MINOR;
// Two 16-bit halves in one word, as the fixed part stores them: patch 3 and tweak 4 give
// 0x00030004. A part above 65535 would not fit its half.
constexpr std::uint32_t kVersionLow = (THREADTEST_VERSION_PATCH << 16U) | THREADTEST_VERSION_TWEAK;
// The u"" prefix makes the whole concatenated literal UTF-16, so the macro itself can stay an
// ordinary string literal.
constexpr std::u16string_view kVersionText = u"" THREADTEST_VERSION;
constexpr std::uint16_t kManifestType = 24;

// Binary mode matters on Windows, where text mode would translate line ends and shift every offset
// after them.
std::vector<std::uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("cannot open ") + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Read on first use rather than before main, so a file that cannot be opened throws inside the
// test that asked for it. The bytes then stay in place until the process ends.
const std::vector<std::uint8_t>& ResBytes() {
    static const auto bytes = ReadFile(THREADTEST_RES_FILE);
    return bytes;
}

const std::vector<Resource>& Resources() {
    static const auto resources = winres::ReadResourceFile(ResBytes());
    return resources;
}

// The pointers lead into the static vector of Resources(), so they outlive the returned list. The
// whole id is compared, so a type given by name does not match.
std::vector<const Resource*> OfType(std::uint16_t type) {
    std::vector<const Resource*> found;
    for (const Resource& resource : Resources()) {
        if (resource.type == ResourceId{.number = type, .text = {}}) {
            found.push_back(&resource);
        }
    }
    return found;
}

// Parsed once and shared by the tests. A missing, repeated or malformed record throws here and
// fails each test that calls this; an initialisation that threw is tried again on the next call.
const VersionNode& VersionRoot() {
    static const auto root = [] {
        const auto versions = OfType(winres::kVersionType);
        if (versions.size() != 1) {
            throw std::runtime_error("expected one version resource");
        }
        return winres::ParseVersionInfo(versions.front()->data);
    }();
    return root;
}

// Lets a test check the number, names and order of a node's children in one comparison, before it
// indexes them.
std::vector<std::u16string> Keys(const VersionNode& node) {
    std::vector<std::u16string> keys;
    for (const VersionNode& child : node.children) {
        keys.push_back(child.key);
    }
    return keys;
}

TEST(WindowsResource, HoldsTheMainIconOneVersionRecordAndTheManifest) {
    const auto groups = OfType(winres::kGroupIconType);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front()->name.text, u"MAINICON");
    EXPECT_EQ(OfType(winres::kIconType).size(), 1u);
    EXPECT_EQ(OfType(winres::kVersionType).size(), 1u);
    EXPECT_EQ(OfType(kManifestType).size(), 1u);
    // One resource of each of the four types above makes four, so a fifth of any other type fails
    // here.
    EXPECT_EQ(Resources().size(), 4u);
}

// The one the loader reads for the process: id 1, run as the invoker, the common controls that
// give the system's look, and the DPI awareness the layout's scaling relies on.
TEST(WindowsResource, ManifestIsTheProcessManifest) {
    const auto manifests = OfType(kManifestType);
    ASSERT_EQ(manifests.size(), 1u);
    EXPECT_EQ(manifests.front()->name, (ResourceId{.number = 1, .text = {}}));
    const std::string text(manifests.front()->data.begin(), manifests.front()->data.end());
    // Plain substring search, so spacing and attribute order in the manifest count. The two DPI
    // fragments run from the bracket that ends the opening tag to the closing tag, which pins the
    // element's entire content.
    for (const char* setting :
         {R"(level="asInvoker")", R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
          ">true/PM</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>"}) {
        EXPECT_NE(text.find(setting), std::string::npos) << "manifest lacks " << setting;
    }
}

// The compatibility ids that Windows gives the manifest's supportedOS, by version: the program
// names the lowest Windows its header says and every later one.
TEST(WindowsResource, ManifestNamesTheLowestWindowsOfTheHeaderAndEveryLaterOne) {
    const struct {
        const char* windows;
        const char* version;
        const char* id;
    } systems[] = {
        {"Vista", "6.0", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"},
        {"7", "6.1", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"8", "6.2", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"8.1", "6.3", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"10 and 11", "10.0", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    const auto manifests = OfType(kManifestType);
    ASSERT_EQ(manifests.size(), 1u);
    const std::string text(manifests.front()->data.begin(), manifests.front()->data.end());
    bool reached = false;
    // The rows must stay in ascending order, because reached never goes back to false. With a
    // lowest version of 6.1, the Vista id must be absent and the ids from 7 onwards present.
    for (const auto& [windows, version, id] : systems) {
        reached = reached || std::string_view(version) == THREADTEST_WINDOWS_LOWEST;
        EXPECT_EQ(text.find(id) != std::string::npos, reached)
            << "the manifest " << (reached ? "does not name" : "names") << " Windows " << windows
            << " (" << version << "), while the lowest Windows is " << THREADTEST_WINDOWS_LOWEST;
    }
    // Without this, a lowest version that matches no row would leave every id expected absent, and
    // a manifest naming none would pass.
    EXPECT_TRUE(reached) << "the lowest Windows " << THREADTEST_WINDOWS_LOWEST << " is none known";
}

TEST(WindowsResource, MainIconIsOne32By32ImageIn16Colours) {
    const auto groups = OfType(winres::kGroupIconType);
    const auto icons = OfType(winres::kIconType);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(icons.size(), 1u);

    // The group is read strictly in sequence, so the order of these reads is the layout being
    // checked: a 6-byte header and one 14-byte entry, which ends with the id of the icon resource
    // holding the image.
    ByteReader group(groups.front()->data);
    EXPECT_EQ(group.U16(), 0u);  // reserved
    EXPECT_EQ(group.U16(), 1u);  // icon, not cursor
    ASSERT_EQ(group.U16(), 1u);  // images
    const auto size = group.Take(4);
    EXPECT_EQ(size[0], 32u);     // width
    EXPECT_EQ(size[1], 32u);     // height
    EXPECT_EQ(size[2], 16u);     // colours
    EXPECT_EQ(size[3], 0u);      // reserved
    EXPECT_EQ(group.U16(), 1u);  // planes
    EXPECT_EQ(group.U16(), 4u);  // bits per pixel
    EXPECT_EQ(group.U32(), icons.front()->data.size());
    const ResourceId image_id{.number = group.U16(), .text = {}};
    EXPECT_EQ(group.Remaining(), 0u);
    EXPECT_EQ(image_id, icons.front()->name);

    // The image as tools/make_icon.py lays it out.
    ByteReader image(icons.front()->data);
    EXPECT_EQ(image.U32(), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(image.U32(), 32u);
    // The height in an icon's header counts the colour rows and the mask rows together: 32 + 32.
    EXPECT_EQ(image.U32(), 64u);
    EXPECT_EQ(image.U16(), 1u);
    EXPECT_EQ(image.U16(), 4u);
    EXPECT_EQ(image.U32(), 0u);  // uncompressed
    // Palette, 4-bit colour rows and 1-bit mask rows, each row a multiple of 32 bits.
    EXPECT_EQ(icons.front()->data.size(), 40u + 16 * 4 + 32 * 16 + 32 * 4);

    // And it is the image of the icon file, unchanged.
    const auto ico = ReadFile(THREADTEST_ICO_FILE);
    ByteReader file(ico);
    // Skips the file's 6-byte header and the first 8 bytes of its first entry, up to the image's
    // size and offset. The entry in a file ends with that offset, where the group resource has an
    // id.
    file.Skip(6 + 8);
    const std::uint32_t image_size = file.U32();
    const std::uint32_t image_offset = file.U32();
    // Has to stop the test on failure, since subspan beyond the end of the file is undefined
    // behaviour.
    ASSERT_LE(std::size_t{image_offset} + image_size, ico.size());
    EXPECT_TRUE(
        std::ranges::equal(std::span(ico).subspan(image_offset, image_size), icons.front()->data));
}

TEST(WindowsResource, FixedPartNamesTheProjectVersionOfAnApplication) {
    const VersionNode& root = VersionRoot();
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    EXPECT_FALSE(root.is_text);
    // Thirteen 32-bit words. The reads below take the first ten, 40 bytes, and leave the subtype
    // and the two date words unchecked.
    ASSERT_EQ(root.value.size(), 52u);

    ByteReader fixed(root.value);
    EXPECT_EQ(fixed.U32(), 0xFEEF04BDu) << "signature";
    fixed.Skip(4);  // structure version
    EXPECT_EQ(fixed.U32(), kVersionHigh) << "file version, major and minor";
    EXPECT_EQ(fixed.U32(), kVersionLow) << "file version, patch and tweak";
    EXPECT_EQ(fixed.U32(), kVersionHigh) << "product version, major and minor";
    EXPECT_EQ(fixed.U32(), kVersionLow) << "product version, patch and tweak";
    fixed.Skip(4);  // flags mask
    EXPECT_EQ(fixed.U32(), 0u) << "file flags";
    EXPECT_EQ(fixed.U32(), 0x4u) << "operating system, VOS__WINDOWS32";
    EXPECT_EQ(fixed.U32(), 0x1u) << "file type, VFT_APP";
}

TEST(WindowsResource, OneRussianStringTableWithTheNineKeysInOrder) {
    const VersionNode& root = VersionRoot();
    ASSERT_EQ(Keys(root), (std::vector<std::u16string>{u"StringFileInfo", u"VarFileInfo"}));

    const VersionNode& string_info = root.children[0];
    // The key is language and code page in hexadecimal: 0x0419 is Russian and 0x04E3 is 1251. It
    // has to agree with the Translation value, which the next test checks.
    ASSERT_EQ(Keys(string_info), std::vector<std::u16string>{u"041904E3"});

    std::vector<std::pair<std::u16string, std::u16string>> strings;
    for (const VersionNode& entry : string_info.children[0].children) {
        EXPECT_TRUE(entry.is_text) << "value of a string key stored as binary";
        EXPECT_TRUE(entry.children.empty());
        strings.emplace_back(entry.key, entry.Text());
    }
    // Compared as an ordered list, so a missing, extra or moved key fails as well as a wrong
    // value. FileVersion follows the build's version, while ProductVersion is expected as fixed
    // text.
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"CompanyName", u""},
        {u"FileDescription", u""},
        {u"FileVersion", std::u16string(kVersionText)},
        {u"InternalName", u""},
        {u"LegalCopyright", u""},
        {u"LegalTrademarks", u""},
        {u"OriginalFilename", u""},
        {u"ProductName", u""},
        {u"ProductVersion", u"1.0.0.0"},
    };
    EXPECT_EQ(strings, expected);
}

TEST(WindowsResource, TranslationNamesRussianAndCodePage1251) {
    const VersionNode& root = VersionRoot();
    ASSERT_EQ(root.children.size(), 2u);
    const VersionNode& var_info = root.children[1];
    ASSERT_EQ(Keys(var_info), std::vector<std::u16string>{u"Translation"});

    const VersionNode& translation = var_info.children[0];
    EXPECT_FALSE(translation.is_text);
    // One translation is four bytes, the language word before the code page word, so a second one
    // would show up as bytes remaining.
    ByteReader value(translation.value);
    EXPECT_EQ(value.U16(), 0x0419u);
    EXPECT_EQ(value.U16(), 1251u);
    EXPECT_EQ(value.Remaining(), 0u) << "more than one translation";
}

// The checks above are only as good as the reader: a file cut inside an entry must fail to read,
// not read as a shorter one.
TEST(WindowsResource, ReaderRejectsACutFile) {
    const std::span<const std::uint8_t> whole(ResBytes());
    const std::size_t cuts[] = {
        0,                                                  // not even the opening entry
        16,                                                 // inside the opening entry
        40,                                                 // inside the first header
        whole.size() - Resources().back().data.size() / 2,  // inside the last entry's data
    };
    for (const std::size_t keep : cuts) {
        EXPECT_THROW(winres::ReadResourceFile(whole.first(keep)), std::runtime_error)
            << "kept " << keep << " of " << whole.size() << " bytes";
    }

    // The reference stays valid after the temporary list from OfType is gone, because the list
    // holds only pointers to the static resources.
    const auto& version = OfType(winres::kVersionType).front()->data;
    // Four bytes end inside the 6-byte block header. The longer cuts leave the header whole, but
    // the root's length then exceeds the bytes that remain, even when just one is missing.
    for (const std::size_t keep : {std::size_t{4}, std::size_t{100}, version.size() - 1}) {
        EXPECT_THROW(winres::ParseVersionInfo(std::span(version).first(keep)), std::runtime_error)
            << "kept " << keep << " of " << version.size() << " bytes";
    }
}

}  // namespace

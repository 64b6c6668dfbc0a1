/*
 * Checks two parsers against input built in memory: the walk over a PE image's import table, and
 * the split of a semicolon-separated path list into absolute directories. PeImage writes a
 * well-formed image into its byte buffer; a test then damages or enlarges that buffer and asks
 * names() what the walk still reports. Positions in the buffer equal addresses relative to the
 * image base, so the same constants serve as both. A broken header gives an empty list, while a
 * bad later entry leaves the names before it in place.
 */
#include "access/DependencyPreloader.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A minimal PE32+ image laid out as the loader maps it: headers, then an import table and its names.
class PeImage {
public:
    static constexpr std::uint32_t NewHeader = 0x80;
    // Skips the 4-byte PE signature and the 20-byte file header: 0x80 + 24 = 0x98.
    static constexpr std::uint32_t OptionalHeader = NewHeader + 4 + 20;
    static constexpr std::uint32_t ImportTable = 0x400;
    // The 0x200 bytes before this hold 25 descriptors of 20 bytes, the closing one included, and
    // the names have another 0x200 up to the end of the buffer. A test that needs more must place
    // its own table.
    static constexpr std::uint32_t Names = 0x600;

    explicit PeImage(const std::vector<std::string>& libraries)
        : bytes(0x800, 0) {
        put16(0, 0x5A4D);
        put32(0x3C, NewHeader);
        put32(NewHeader, 0x00004550);
        put16(NewHeader + 4, 0x8664);   // machine
        put16(NewHeader + 4 + 16, 240); // optional header size
        put16(OptionalHeader, 0x20B);
        // The import entry is the second data directory; the directories start 112 bytes into a
        // PE32+ optional header, and an entry is an address followed by a size.
        put32(OptionalHeader + 120, ImportTable);
        // Counts the zeroed descriptor that ends the table, so three libraries give 80 bytes.
        put32(OptionalHeader + 124, std::uint32_t(20 * (libraries.size() + 1)));
        std::uint32_t name = Names;
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            put32(ImportTable + std::uint32_t(20 * i) + 12, name);
            std::memcpy(bytes.data() + name, libraries[i].c_str(), libraries[i].size() + 1);
            name += std::uint32_t(libraries[i].size() + 1);
        }
    }

    // Copies in host byte order, which fits the format on a little-endian machine. The caller
    // keeps the position inside the buffer.
    void put16(std::size_t at, std::uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); }
    void put32(std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
    std::vector<std::string> names() const { return CoreAccess::importedLibraryNames(bytes); }

    std::vector<std::uint8_t> bytes;
};

TEST(ImportWalk, ListsImportedLibrariesInOrder) {
    const PeImage image({"avcodec-61.dll", "avformat-61.dll", "KERNEL32.dll"});
    EXPECT_EQ(image.names(), (std::vector<std::string>{"avcodec-61.dll", "avformat-61.dll", "KERNEL32.dll"}));
}

TEST(ImportWalk, NoImportsGiveNothing) {
    EXPECT_TRUE(PeImage({}).names().empty());
}

struct BrokenImage {
    // Doubles as the generated test's name, so it has to be unique and free of spaces and hyphens.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*breakIt)(PeImage&);
};

void PrintTo(const BrokenImage& c, std::ostream* os) {
    *os << c.name;
}

class ImportWalkRefuses : public testing::TestWithParam<BrokenImage> {};

TEST_P(ImportWalkRefuses, AnImageThatIsNotAWellFormedPe32Plus) {
    PeImage image({"a.dll"});
    GetParam().breakIt(image);
    EXPECT_TRUE(image.names().empty());
}

// Each row spoils one thing in an otherwise valid image. With newHeaderOutside, 0xFFFFFFF0 + 24
// would wrap to 8 in 32-bit arithmetic and look like a valid offset. The truncated image ends at
// 0x90, 8 bytes before the optional header.
INSTANTIATE_TEST_SUITE_P(
    Table, ImportWalkRefuses,
    testing::Values(
        BrokenImage{"noDosSignature", [](PeImage& i) { i.put16(0, 0x1234); }},
        BrokenImage{"noPeSignature", [](PeImage& i) { i.put32(PeImage::NewHeader, 0); }},
        BrokenImage{"pe32NotPlus", [](PeImage& i) { i.put16(PeImage::OptionalHeader, 0x10B); }},
        BrokenImage{"importAddressZero", [](PeImage& i) { i.put32(PeImage::OptionalHeader + 120, 0); }},
        BrokenImage{"importSizeZero", [](PeImage& i) { i.put32(PeImage::OptionalHeader + 124, 0); }},
        BrokenImage{"newHeaderOutside", [](PeImage& i) { i.put32(0x3C, 0xFFFFFFF0); }},
        BrokenImage{"tableOutside", [](PeImage& i) { i.put32(PeImage::OptionalHeader + 120, 0x7FFFFFFF); }},
        BrokenImage{"truncated", [](PeImage& i) { i.bytes.resize(0x90); }}),
    [](const testing::TestParamInfo<BrokenImage>& info) { return std::string(info.param.name); });

TEST(ImportWalk, StopsAtANameOutsideTheImage) {
    PeImage image({"a.dll", "b.dll"});
    // The second descriptor's name now points past the 0x800 bytes of the image; the first one
    // stays readable.
    image.put32(PeImage::ImportTable + 20 + 12, 0x10000);
    EXPECT_EQ(image.names(), std::vector<std::string>{"a.dll"});
}

TEST(ImportWalk, UnterminatedNameAtTheEndIsIgnored) {
    PeImage image({"a.dll"});
    // The name starts at 0x7FD and fills the last three bytes, so the image ends before any NUL.
    image.put32(PeImage::ImportTable + 12, std::uint32_t(image.bytes.size() - 3));
    std::memset(image.bytes.data() + image.bytes.size() - 3, 'x', 3);
    EXPECT_TRUE(image.names().empty());
}

TEST(ImportWalk, StaysInsideTheImportDirectorysSize) {
    PeImage image({"a.dll", "b.dll", "c.dll"});
    // The directory's size covers two descriptors; the third lies outside it.
    image.put32(PeImage::OptionalHeader + 124, 40);
    EXPECT_EQ(image.names(), (std::vector<std::string>{"a.dll", "b.dll"}));
}

TEST(ImportWalk, RefusesANameLongerThanAPath) {
    PeImage image({"a.dll"});
    image.bytes.resize(0x1000, 0);
    // The zero bytes after the 300 characters still terminate the name inside the image, so its
    // length alone is the reason to refuse it.
    std::memset(image.bytes.data() + PeImage::Names, 'x', 300);
    EXPECT_TRUE(image.names().empty());
}

TEST(ImportWalk, CapsTheNumberOfImports) {
    PeImage image({});
    // 5000 descriptors inside a directory that claims all of them, each naming the same library.
    const std::uint32_t table = 0x1000;
    const std::uint32_t count = 5000;
    image.bytes.resize(table + 20 * (count + 1) + 16, 0);
    image.put32(PeImage::OptionalHeader + 120, table);
    // The size covers the closing descriptor as well, so neither the directory's end nor a missing
    // terminator stops the walk before the cap of 1024.
    image.put32(PeImage::OptionalHeader + 124, 20 * (count + 1));
    std::memcpy(image.bytes.data() + PeImage::Names, "a.dll", 6);
    for (std::uint32_t i = 0; i < count; ++i) {
        image.put32(table + 20 * i + 12, PeImage::Names);
    }
    EXPECT_EQ(image.names().size(), 1024u);
}

TEST(PathDirectories, KeepsNonEmptyAbsolutePiecesWithoutQuotes) {
    const std::wstring path =
        L"C:\\Windows;;relative\\dir;\"D:\\Program Files\\FFmpeg\\bin\";\\\\server\\share;"
        L"\\rooted;E:/forward;F:";
    // Dropped are the empty piece, the relative one, \rooted, which names no drive, and F:, which
    // has no separator and so means the current directory of that drive.
    EXPECT_EQ(CoreAccess::absolutePathDirectories(path),
              (std::vector<std::wstring>{L"C:\\Windows", L"D:\\Program Files\\FFmpeg\\bin",
                                         L"\\\\server\\share", L"E:/forward"}));
}

TEST(PathDirectories, EmptyPathGivesNothing) {
    EXPECT_TRUE(CoreAccess::absolutePathDirectories(L"").empty());
    EXPECT_TRUE(CoreAccess::absolutePathDirectories(L";\"\";").empty());
}

} // namespace

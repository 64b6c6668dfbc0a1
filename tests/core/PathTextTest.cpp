/*
 * Checks the conversion between filesystem paths and UTF-16 text. The table feeds raw native
 * bytes, malformed ones included, to pathToUtf16; the last test sends valid text through
 * pathFromUtf16 and back. The byte values assume a platform whose native paths are narrow strings,
 * as on Linux.
 */
#include "platform/PathText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct PathCase {
    const char* name;
    std::string native; // the path's bytes on Linux
    std::u16string text;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class PathText : public testing::TestWithParam<PathCase> {};

TEST_P(PathText, ReadsTheNativeBytesAsUtf8) {
    EXPECT_EQ(Platform::pathToUtf16(std::filesystem::path(GetParam().native)), GetParam().text);
}

// In these rows every rejected byte becomes one U+FFFD, so an overlong slash gives two and never
// turns into a separator. The invalidByte literal is split because the b would otherwise be read
// as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, PathText,
    testing::Values(PathCase{"ascii", "/home/me/scenes.json", u"/home/me/scenes.json"},
                    PathCase{"accentedUserFolder", "/home/Jos\xc3\xa9/.local", u"/home/Jos\u00e9/.local"},
                    PathCase{"cjk", "/\xe6\x98\xa0\xe5\x83\x8f", u"/\u6620\u50cf"},
                    PathCase{"outsideTheBasicPlane", "/\xf0\x9f\x8e\xac", u"/\U0001F3AC"},
                    PathCase{"invalidByte",
                             "/a\xff"
                             "b",
                             u"/a\uFFFDb"},
                    PathCase{"truncatedSequence", "/a\xc3", u"/a\uFFFD"},
                    PathCase{"overlongSlash", "/a\xc0\xaf", u"/a\uFFFD\uFFFD"},
                    PathCase{"encodedSurrogate", "/\xed\xa0\x80", u"/\uFFFD\uFFFD\uFFFD"}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(PathText, RoundTripsEveryValidText) {
    for (const std::u16string text :
         {u"C:\\Users\\Jos\u00e9\\AppData\\Local", u"/tmp/\u6620\u50cf/\U0001F3AC.mkv", u""}) {
        EXPECT_EQ(Platform::pathToUtf16(Platform::pathFromUtf16(text)), text);
    }
    // Pins the actual bytes, as two conversions with the same mistake would still pass the round
    // trip.
    EXPECT_EQ(Platform::pathFromUtf16(u"/home/Jos\u00e9").native(), std::string("/home/Jos\xc3\xa9"));
}

} // namespace

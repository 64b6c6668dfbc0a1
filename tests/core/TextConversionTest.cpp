/*
 * Checks the two conversions between UTF-16 and UTF-8, including malformed input, which is
 * replaced by U+FFFD rather than refused. Both directions share one case type but have their own
 * fixture and table, because a replacement cannot be turned back into the input that caused it.
 */
#include "platform/TextConversion.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

struct ConversionCase {
    const char* name;
    // The UTF-16 side of the pair; the test for the opposite direction uses it as the expected
    // result.
    std::u16string input;
    std::string expected;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

class Utf16ToUtf8 : public testing::TestWithParam<ConversionCase> {};

TEST_P(Utf16ToUtf8, Converts) {
    EXPECT_EQ(Platform::utf16ToUtf8(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf16ToUtf8,
    testing::Values(ConversionCase{"ascii", u"C:\\Users\\me\\AppData\\Local",
                                   "C:\\Users\\me\\AppData\\Local"},
                    ConversionCase{"twoBytes", u"J\u00f6rg", "J\xc3\xb6rg"},
                    ConversionCase{"threeBytes", u"\u20ac", "\xe2\x82\xac"},
                    ConversionCase{"surrogatePair", u"\U0001F3AC", "\xf0\x9f\x8e\xac"},
                    ConversionCase{"loneHigh", std::u16string{u'a', char16_t(0xD83C), u'b'},
                                   "a\xef\xbf\xbd"
                                   "b"},
                    ConversionCase{"loneLow", std::u16string{char16_t(0xDF2C)}, "\xef\xbf\xbd"},
                    ConversionCase{"highAtEnd", std::u16string{u'x', char16_t(0xD800)}, "x\xef\xbf\xbd"},
                    ConversionCase{"reversedPair", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                                   "\xef\xbf\xbd\xef\xbf\xbd"},
                    ConversionCase{"empty", u"", ""}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// A fixture of its own, since a parameterized test runs with every table instantiated for its
// fixture.
class Utf8ToUtf16 : public testing::TestWithParam<ConversionCase> {};

// The same table read backwards where it is well-formed, then malformed UTF-8.
TEST_P(Utf8ToUtf16, Converts) {
    // The fields trade places here: expected is the input and input the result.
    EXPECT_EQ(Platform::utf8ToUtf16(GetParam().expected), GetParam().input);
}

// Malformed rows give one U+FFFD for each rejected byte: the cut sequence E2 82 gives two, and the
// encoded surrogate ED A0 80 gives three. A character that follows a stray byte is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUtf16,
    testing::Values(ConversionCase{"ascii", u"C:\\Users\\me", "C:\\Users\\me"},
                    ConversionCase{"twoBytes", u"J\u00f6rg", "J\xc3\xb6rg"},
                    ConversionCase{"threeBytes", u"\u20ac", "\xe2\x82\xac"},
                    ConversionCase{"fourBytes", u"\U0001F3AC", "\xf0\x9f\x8e\xac"},
                    ConversionCase{"cutAtEnd", u"a\uFFFD\uFFFD", "a\xe2\x82"},
                    ConversionCase{"strayContinuation", u"\uFFFDx", "\x80x"},
                    ConversionCase{"overlong", u"\uFFFD\uFFFD", "\xc0\xaf"},
                    ConversionCase{"encodedSurrogate", u"\uFFFD\uFFFD\uFFFD", "\xed\xa0\x80"},
                    ConversionCase{"empty", u"", ""}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

} // namespace

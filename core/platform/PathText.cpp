#include "platform/PathText.h"

#include "platform/TextConversion.h"

namespace Platform {
namespace {

#ifndef _WIN32
constexpr char16_t ReplacementCharacter = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    }
}

// Length of the UTF-8 sequence that starts with lead, 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = sequenceLength(lead);
        if (length == 0 || i + std::size_t(length) > text.size()) {
            out += ReplacementCharacter;
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : char32_t(lead & (0x7F >> length));
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || c < smallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            out += ReplacementCharacter;
            ++i;
            continue;
        }
        appendUtf16(out, c);
        i += std::size_t(length);
    }
    return out;
}
#endif

} // namespace

std::u16string pathToUtf16(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& wide = path.native();
    return std::u16string(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
#else
    return utf8ToUtf16(path.native());
#endif
}

std::filesystem::path pathFromUtf16(std::u16string_view text) {
#ifdef _WIN32
    return std::filesystem::path(std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
#else
    return std::filesystem::path(utf16ToUtf8(text));
#endif
}

} // namespace Platform

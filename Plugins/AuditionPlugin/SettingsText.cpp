/*
 * Converts a scene name to the stored settings text and back. encode and decode share
 * isStorableName, so the same rules hold in both directions, and that check relies on isUtf8 to
 * walk the bytes. The functions keep no state and report refusal by an empty optional or false.
 */
#include "SettingsText.h"

namespace SettingsText {
namespace {

constexpr char HexDigits[] = "0123456789abcdef";

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Continuation bytes have the top bits 10, that is 0x80 to 0xBF.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        // The sequence is cut off by the end of the text; checked before its bytes are read.
        if (bytes.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (!isContinuation(next)) {
                return false;
            }
            // Each further byte adds six bits: C3 A9 starts with 3 and becomes 0xC0 | 0x29 = 0xE9.
            value = (value << 6) | (next & 0x3F);
        }
        // Two-byte forms need no test here because the leads C0 and C1 were already refused. E0 80
        // 80 gives 0, below 0x800, and is overlong.
        const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
        const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
        if (overlong || surrogate || value > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

bool isStorableName(std::string_view sceneName) {
    return !sceneName.empty() && sceneName.size() <= MaxNameBytes &&
           sceneName.find('\0') == std::string_view::npos && isUtf8(sceneName);
}

std::optional<std::string> encode(std::string_view sceneName) {
    if (!isStorableName(sceneName)) {
        return std::nullopt;
    }
    std::string text(Prefix);
    text.reserve(Prefix.size() + 2 * sceneName.size());
    for (const char c : sceneName) {
        // Unsigned first, since a negative char would give a negative index into HexDigits.
        const auto byte = static_cast<unsigned char>(c);
        text += HexDigits[byte >> 4];
        text += HexDigits[byte & 0x0F];
    }
    return text;
}

std::optional<std::string> decode(std::string_view text) {
    if (!text.starts_with(Prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(Prefix.size());
    // Two digits make one byte, so an odd count cannot be a name, and the size limit is applied
    // before anything is allocated.
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() / 2 > MaxNameBytes) {
        return std::nullopt;
    }
    std::string name;
    name.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hexValue(digits[i]);
        const int low = hexValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        name += static_cast<char>((high << 4) | low);
    }
    // Valid digits can still spell a bad name: "00" gives a NUL and "ff" a byte that UTF-8 never
    // uses.
    if (!isStorableName(name)) {
        return std::nullopt;
    }
    return name;
}

} // namespace SettingsText

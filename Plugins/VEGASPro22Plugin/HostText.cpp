/*
 * Converts text and paths between the host's UTF-16 and the UTF-8 used inside the plug-in, and
 * puts text into character buffers that the host owns.
 */
#include "HostText.h"

#include "platform/TextConversion.h"

#include <algorithm>

namespace Vegas {

std::string fromWide(const WideChar* text) {
    // A null pointer from the host reads as empty text, so callers need no check of their own.
    if (!text) {
        return {};
    }
    std::size_t length = 0;
    while (text[length]) {
        ++length;
    }
    // WideChar is a 16-bit UTF-16 unit on both platforms.
    return Platform::utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

WideString toWide(const std::string& text) {
    const std::u16string converted = Platform::utf8ToUtf16(text);
    return WideString(converted.begin(), converted.end());
}

std::string pathText(const std::filesystem::path& path) {
#ifdef _WIN32
    return Platform::wideToUtf8(path.wstring());
#else
    return path.string();
#endif
}

std::filesystem::path pathFromText(const std::string& text) {
#ifdef _WIN32
    return std::filesystem::path(Platform::utf8ToWide(text));
#else
    return std::filesystem::path(text);
#endif
}

void copyToBuffer(const WideString& text, WideChar* buffer, LONG length) {
    if (!buffer || length <= 0) {
        return;
    }
    // One place is kept for the terminator: "scene" in a buffer of length 4 is copied as "sce",
    // with the 0 in buffer[3].
    const std::size_t count = std::min(text.size(), std::size_t(length - 1));
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = 0;
}

} // namespace Vegas

#pragma once

#include <string>
#include <string_view>

namespace Platform {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

#ifdef _WIN32
std::string wideToUtf8(std::wstring_view text);
std::wstring utf8ToWide(std::string_view text);
#endif

} // namespace Platform

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Platform {

// A path as UTF-16 text and back, through the platform's own path text: Windows' wide strings as they are,
// Linux's bytes read as UTF-8 (a malformed sequence becomes U+FFFD). Never through the ANSI code page, which
// garbles a user folder such as C:\Users\José.
std::u16string pathToUtf16(const std::filesystem::path& path);
std::filesystem::path pathFromUtf16(std::u16string_view text);

} // namespace Platform

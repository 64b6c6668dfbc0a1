#pragma once

#include "HostInterfaces.h"

#include <filesystem>
#include <string>

namespace Vegas {

using WideString = std::basic_string<WideChar>;

// The host's UTF-16 text and ours (UTF-8).
std::string fromWide(const WideChar* text);
WideString toWide(const std::string& text);
// A path and its UTF-8 text, through the platform's own path text (never the ANSI code page).
std::string pathText(const std::filesystem::path& path);
std::filesystem::path pathFromText(const std::string& text);
// Copies text into the caller's buffer of length characters, cut to fit and always terminated.
void copyToBuffer(const WideString& text, WideChar* buffer, LONG length);

} // namespace Vegas

#pragma once

#include <filesystem>

namespace Platform {

// The platform's own path text: UTF-16 on Windows, bytes on Linux.
using NativeString = std::filesystem::path::string_type;

} // namespace Platform

#pragma once

#include <filesystem>

namespace Platform {

// Windows: %LOCALAPPDATA%. Linux: $LOCALAPPDATA when set, else the XDG data home (~/.local/share).
// Empty when none of them can be found.
std::filesystem::path localAppDataDirectory();

// The core's log folder: <local app data>/QuorvexPro/logs, or just "logs" without a local app data folder.
std::filesystem::path coreLogsDirectory();

} // namespace Platform

#pragma once

#include <filesystem>

namespace Platform {

// Windows: %LOCALAPPDATA%. Linux: $LOCALAPPDATA when set, else the XDG data home (~/.local/share).
// Empty when none of them can be found.
std::filesystem::path localAppDataDirectory();

// The core's log folder: <local app data>/QuorvexPro/logs, or just "logs" without a local app data folder.
std::filesystem::path coreLogsDirectory();

// The core's scene file, which the Designer writes and the window watches: <local app
// data>/QuorvexPro/scenes.json, or just "scenes.json" without a local app data folder.
std::filesystem::path coreSceneFile();

} // namespace Platform

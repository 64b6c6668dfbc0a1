#include "platform/LocalAppData.h"

#include "platform/EnvironmentVariable.h"

namespace Platform {
namespace {

std::filesystem::path environmentPath(const char* name) {
    return environmentVariable(name);
}

} // namespace

std::filesystem::path localAppDataDirectory() {
#ifdef _WIN32
    return environmentPath("LOCALAPPDATA");
#else
    if (auto local = environmentPath("LOCALAPPDATA"); !local.empty()) {
        return local;
    }
    if (auto xdg = environmentPath("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute()) {
        return xdg;
    }
    if (auto home = environmentPath("HOME"); !home.empty()) {
        return home / ".local" / "share";
    }
    return {};
#endif
}

std::filesystem::path coreLogsDirectory() {
    const auto base = localAppDataDirectory();
    return base.empty() ? std::filesystem::path("logs") : base / "QuorvexPro" / "logs";
}

std::filesystem::path coreSceneFile() {
    const auto base = localAppDataDirectory();
    return base.empty() ? std::filesystem::path("scenes.json") : base / "QuorvexPro" / "scenes.json";
}

} // namespace Platform

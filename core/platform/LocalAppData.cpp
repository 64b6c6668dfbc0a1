#include "platform/LocalAppData.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Platform {
namespace {

#ifdef _WIN32
std::filesystem::path environmentPath(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(written < size ? written : 0);
    return value;
}
#else
std::filesystem::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::filesystem::path(value) : std::filesystem::path();
}
#endif

} // namespace

std::filesystem::path localAppDataDirectory() {
#ifdef _WIN32
    return environmentPath(L"LOCALAPPDATA");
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

} // namespace Platform

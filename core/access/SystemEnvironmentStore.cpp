#include "access/SystemEnvironmentStore.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fstream>
#include <sstream>
#endif

namespace CoreAccess {
namespace {

#ifdef _WIN32
constexpr DWORD ValueBufferBytes = 520;

class RegistryEnvironmentStore final : public SystemEnvironmentStore {
public:
    std::optional<Platform::NativeString> value(const std::string& name) const override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0, KEY_READ,
                          &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        wchar_t buffer[ValueBufferBytes / sizeof(wchar_t)] = {};
        DWORD size = ValueBufferBytes;
        const std::wstring wideName(name.begin(), name.end());
        // The value type is not checked: whatever is stored is read as text up to its terminator.
        const LONG status =
            RegQueryValueExW(key, wideName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        buffer[(ValueBufferBytes / sizeof(wchar_t)) - 1] = L'\0';
        return std::wstring(buffer);
    }
};
#else
constexpr const char* EnvironmentFile = "/etc/environment";
constexpr std::size_t MaxEnvironmentFileBytes = 1024 * 1024;

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

class FileEnvironmentStore final : public SystemEnvironmentStore {
public:
    std::optional<Platform::NativeString> value(const std::string& name) const override {
        std::ifstream file(EnvironmentFile);
        if (!file) {
            return std::nullopt;
        }
        // pam_env reads short files; a huge one (or a device in its place) is read no further than the limit.
        std::string text(MaxEnvironmentFileBytes, '\0');
        file.read(text.data(), std::streamsize(text.size()));
        text.resize(std::size_t(file.gcount()));
        return parseEnvironmentFile(text, name);
    }
};
#endif

} // namespace

#ifndef _WIN32
std::optional<std::string> parseEnvironmentFile(const std::string& text, const std::string& name) {
    std::optional<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = trim(line);
        if (line.rfind("export ", 0) == 0) {
            line = trim(line.substr(7));
        }
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos ||
            trim(line.substr(0, equals)) != name) {
            continue;
        }
        std::string value = trim(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        found = value; // like pam_env, the last assignment wins
    }
    return found;
}
#endif

const SystemEnvironmentStore& systemEnvironmentStore() {
#ifdef _WIN32
    static const RegistryEnvironmentStore store;
#else
    static const FileEnvironmentStore store;
#endif
    return store;
}

} // namespace CoreAccess

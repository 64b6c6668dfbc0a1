#include "platform/EnvironmentVariable.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Platform {

NativeString environmentVariable(const char* name) {
#ifdef _WIN32
    // The wide call, so that a value outside the ANSI code page arrives whole.
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // Changed in between by another thread: read as unset rather than cut short.
    value.resize(written < size ? written : 0);
    return value;
#else
    const char* value = std::getenv(name);
    return value ? NativeString(value) : NativeString();
#endif
}

} // namespace Platform

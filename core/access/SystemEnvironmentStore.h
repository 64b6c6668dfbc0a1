#pragma once

#include "platform/NativeString.h"

#include <optional>
#include <string>

namespace CoreAccess {

// The machine-wide environment: the registry's Session Manager environment on Windows, /etc/environment on
// Linux.
class SystemEnvironmentStore {
public:
    virtual ~SystemEnvironmentStore() = default;
    // The stored value, possibly empty; no value when the store or the name cannot be read.
    virtual std::optional<Platform::NativeString> value(const std::string& name) const = 0;
};

const SystemEnvironmentStore& systemEnvironmentStore();

#ifndef _WIN32
// Reads the value of name from an /etc/environment style text (KEY=value lines, optional quotes and
// "export").
std::optional<std::string> parseEnvironmentFile(const std::string& text, const std::string& name);
#endif

} // namespace CoreAccess

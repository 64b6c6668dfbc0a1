#pragma once

#include "access/SystemEnvironmentStore.h"
#include "platform/NativeString.h"

#include <string>

namespace CoreAccess {

// The environment variable and system store value that name the core's home directory.
inline constexpr const char* HomeVariable = "QUORVEXPRO_HOME";

// The built-in home: where the project installs its core ("C:\Program Files\QuorvexPro" on Windows).
Platform::NativeString defaultCoreHome();

// The environment first, then the system store, then the default. An empty result is possible (an empty
// stored value) and means that no home is configured.
Platform::NativeString coreHomeDirectory(const SystemEnvironmentStore& store = systemEnvironmentStore());

// Empty when the home may be loaded from, else why not: a relative home would load a library from whatever
// the current folder is. An empty home is allowed (the library is then looked up on the system's search
// path).
std::string coreHomeProblem(const Platform::NativeString& home);

} // namespace CoreAccess

#pragma once

#include "access/SystemEnvironmentStore.h"
#include "platform/NativeString.h"

namespace CoreAccess {

// The environment variable and system store value that name the core's home directory.
inline constexpr const char* HomeVariable = "QUORVEXPRO_HOME";

// The built-in home: where the project installs its core ("C:\Program Files\QuorvexPro" on Windows).
Platform::NativeString defaultCoreHome();

// The environment first, then the system store, then the default. An empty result is possible (an empty
// stored value) and means that no home is configured.
Platform::NativeString coreHomeDirectory(const SystemEnvironmentStore& store = systemEnvironmentStore());

} // namespace CoreAccess

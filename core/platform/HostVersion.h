#pragma once

#include <string>

namespace Platform {

// File version of the process's executable as "a.b.c.d"; empty when it has none (always on Linux).
std::string hostFileVersion();

} // namespace Platform

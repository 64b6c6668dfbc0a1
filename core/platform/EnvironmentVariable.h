#pragma once

#include "platform/NativeString.h"

namespace Platform {

// The value of the process environment's variable name (ASCII), in the platform's own text; empty when unset.
NativeString environmentVariable(const char* name);

} // namespace Platform

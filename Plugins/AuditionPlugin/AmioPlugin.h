#pragma once

#include "AmioInterface.h"

#include <cstdint>

// The plug-in behind the entry point: one function per selector, each checking its block before use.
namespace AmioPlugin {

std::int32_t dispatch(std::int32_t selector, void* parameters);

} // namespace AmioPlugin

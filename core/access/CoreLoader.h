#pragma once

#include "QuorvexPro/IClient.h"
#include "platform/NativeString.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace CoreAccess {

// Creates clients. Every copy keeps the core library loaded, and so does every client it makes (with the
// scene stores and scenes it hands out); the library is never unloaded explicitly.
using ClientFactory = std::function<std::shared_ptr<QuorvexPro::IClient>()>;

// The path that the loader decorates: <home>/quorvexpro.
std::filesystem::path coreLibraryPath(const Platform::NativeString& home);

// Loads "quorvexpro" from home (platform prefix and suffix appended, system folders searched) and resolves
// createInstance. Throws std::exception with Boost.DLL's text when the library or the symbol is missing.
ClientFactory createCoreFactory(const Platform::NativeString& home);

} // namespace CoreAccess

#pragma once

#include "QuorvexPro/IClient.h"
#include "platform/NativeString.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace CoreAccess {

// Creates clients. Every copy keeps the core library loaded, and so does every client it makes (with the
// scene stores and scenes it hands out); the library is never unloaded explicitly.
using ClientFactory = std::function<std::shared_ptr<QuorvexPro::IClient>()>;

// The path that the loader decorates: <home>/quorvexpro.
std::filesystem::path coreLibraryPath(const Platform::NativeString& home);

// The files the loader tries, in order: <home>/libquorvexpro.so, then <home>/quorvexpro; on Windows
// <home>/quorvexpro.dll, then <home>/libquorvexpro.dll.
std::vector<std::filesystem::path> triedLibraryPaths(const Platform::NativeString& home);

// The loader's own words (dlerror, the system's message) from an exception of createCoreFactory, without
// Boost's wrapping; the whole text when it has no such part.
std::string loaderReason(const std::exception& error);

// Loads "quorvexpro" from home (platform prefix and suffix appended, system folders searched) and resolves
// createInstance. Throws std::exception with Boost.DLL's text when the library or the symbol is missing.
ClientFactory createCoreFactory(const Platform::NativeString& home);

} // namespace CoreAccess

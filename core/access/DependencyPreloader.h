#pragma once

#include "platform/NativeString.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace CoreAccess {

// Names of the libraries a PE32+ image (mapped with its sections at their addresses) imports; empty for
// anything else. Every read is checked against the image's size.
std::vector<std::string> importedLibraryNames(std::span<const std::uint8_t> image);

// The pieces of a PATH value that are non-empty absolute Windows paths, with double quotes removed.
std::vector<std::wstring> absolutePathDirectories(const std::wstring& pathValue);

#ifdef _WIN32
// The libraries a DLL on disk imports, read from its image mapped as data.
std::vector<std::string> importedLibraryNamesOfFile(const std::wstring& library);
#endif

// Windows: loads the core's imports from the PATH directories before the core itself, so that a PATH entry
// that the DLL search order skips still satisfies them. Does nothing elsewhere or when the core is loaded.
void preloadCoreDependencies(const Platform::NativeString& home);

} // namespace CoreAccess

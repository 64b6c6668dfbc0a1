#pragma once

#include "platform/NativeString.h"

#include <string>
#include <vector>

// Runs the Designer from the core's home and waits until it exits, so that the scene list can be read again.
namespace DesignerLauncher {

// The Designer's path in the core's home.
Platform::NativeString designerPath(const Platform::NativeString& home);

// A Windows command line whose arguments CommandLineToArgvW splits back into exactly these strings.
std::wstring windowsCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Starts the Designer with the UTF-8 arguments and waits for it (on Windows while the caller's windows keep
// painting). False with errorText when it could not be started.
bool run(const std::vector<std::string>& arguments, std::string& errorText);

} // namespace DesignerLauncher

#pragma once

#include <string>
#include <vector>

// Runs the Designer from the core's home and waits until it exits, so that the scene list can be read again.
namespace DesignerLauncher {

// Starts the Designer with the UTF-8 arguments and waits for it (on Windows while the caller's windows keep
// painting). False with errorText when it could not be started.
bool run(const std::vector<std::string>& arguments, std::string& errorText);

} // namespace DesignerLauncher

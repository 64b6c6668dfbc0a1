#pragma once

#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/types.h>
#endif

// Starting the core's Designer from the core's home, as every plug-in does for "New scene..." and
// "Edit scene...".
namespace DesignerProcess {

#ifdef _WIN32
using Child = HANDLE;
#else
using Child = pid_t;
#endif

// A Windows command line (UTF-8) whose arguments CommandLineToArgvW splits back into exactly these strings.
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

// Starts the Designer with the UTF-8 arguments. Nothing when no usable home is configured (an empty or
// relative one would start whatever the current folder holds) or the program cannot start; errorText says
// why.
std::optional<Child> start(const std::vector<std::string>& arguments, std::string& errorText);

// Waits until the Designer has exited; with pumpMessages the calling thread's windows keep painting
// meanwhile.
void waitForExit(Child child, bool pumpMessages);

} // namespace DesignerProcess

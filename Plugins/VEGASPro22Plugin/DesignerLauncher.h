#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Vegas {

// Starts the core's Designer ("Designer.exe" in the core's home) with arguments and tells when it has exited.
class DesignerLauncher {
public:
    virtual ~DesignerLauncher() = default;
    // False when the program could not be started; onExit then never runs. onExit runs on a thread of its
    // own.
    virtual bool start(const std::vector<std::string>& arguments, std::function<void()> onExit) = 0;
};

DesignerLauncher& systemDesignerLauncher();

} // namespace Vegas

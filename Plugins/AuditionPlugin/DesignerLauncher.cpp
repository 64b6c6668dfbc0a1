/*
 * Starts the Designer as a child process and blocks until it exits; only a failed start counts as
 * failure.
 */
#include "DesignerLauncher.h"

#include "DesignerProcess.h"

namespace DesignerLauncher {

bool run(const std::vector<std::string>& arguments, std::string& errorText) {
    const auto child = DesignerProcess::start(arguments, errorText);
    if (!child) {
        return false;
    }
    DesignerProcess::waitForExit(*child, true);
    return true;
}

} // namespace DesignerLauncher

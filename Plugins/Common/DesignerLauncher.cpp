/*
 * Starts the Designer through DesignerProcess and then waits for it, either on a background thread
 * that calls back or on the calling thread.
 */
#include "DesignerLauncher.h"

#include "DesignerProcess.h"

#include <thread>

bool DesignerLauncher::start(const std::vector<std::string>& arguments, std::function<void()> onExit) {
    std::string errorText;
    const auto child = DesignerProcess::start(arguments, errorText);
    if (!child) {
        return false;
    }
    // The thread outlives this call, so it owns copies of the child and the callback and refers to
    // nothing on this stack.
    std::thread([child = *child, onExit = std::move(onExit)] {
        DesignerProcess::waitForExit(child, false);
        onExit();
    }).detach();
    return true;
}

bool DesignerLauncher::run(const std::vector<std::string>& arguments, std::string& errorText) {
    const auto child = DesignerProcess::start(arguments, errorText);
    if (!child) {
        return false;
    }
    DesignerProcess::waitForExit(*child, true);
    return true;
}

DesignerLauncher& systemDesignerLauncher() {
    static DesignerLauncher launcher;
    return launcher;
}

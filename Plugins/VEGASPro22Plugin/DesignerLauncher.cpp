/*
 * Implements the launcher interface of the Vegas namespace on top of DesignerProcess, with a
 * background thread that waits for the Designer and then calls back.
 */
#include "DesignerLauncher.h"

#include "DesignerProcess.h"

#include <thread>

namespace Vegas {
namespace {

class SystemDesignerLauncher final : public DesignerLauncher {
public:
    bool start(const std::vector<std::string>& arguments, std::function<void()> onExit) override {
        std::string errorText;
        const auto child = DesignerProcess::start(arguments, errorText);
        if (!child) {
            return false;
        }
        // Created only after a successful start, so a failed one never leads to onExit.
        std::thread([child = *child, onExit = std::move(onExit)] {
            DesignerProcess::waitForExit(child, false);
            onExit();
        }).detach();
        return true;
    }
};

} // namespace

DesignerLauncher& systemDesignerLauncher() {
    static SystemDesignerLauncher launcher;
    return launcher;
}

} // namespace Vegas

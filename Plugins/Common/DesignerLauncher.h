#pragma once

#include <functional>
#include <string>
#include <vector>

// Starts the core's Designer ("Designer.exe" in the core's home) for "New scene..." and "Edit scene...", so
// that a plug-in reads the scene list again once it has exited. Both plug-ins use this one launcher; a test
// derives from it to play the Designer.
class DesignerLauncher {
public:
    virtual ~DesignerLauncher() = default;
    // Returns once the Designer started; onExit runs on a thread of its own when it has exited. False when
    // the program could not be started; onExit then never runs. (The VEGAS property page.)
    virtual bool start(const std::vector<std::string>& arguments, std::function<void()> onExit);
    // Waits on the calling thread until the Designer has exited, on Windows while the caller's windows keep
    // painting. False with errorText when it could not be started. (Audition's modal settings dialog.)
    virtual bool run(const std::vector<std::string>& arguments, std::string& errorText);
};

// The launcher that starts the real program through DesignerProcess.
DesignerLauncher& systemDesignerLauncher();

#pragma once

#include "access/SystemEnvironmentStore.h"
#include "app/StartupOptions.h"

class QApplication;

namespace Orvanta {

// Everything main does once the QApplication exists: hand the paths to a window that is open already, or
// find, load and start the core, show the window with the paths queued, and run. Returns the process exit
// code.
class Startup {
public:
    // The desktop entry's id; docks and desktops tie the window to its entry by it.
    static constexpr const char* DesktopId = "org.orvanta.Orvanta";

    // instanceFolder: where the window's lock and socket live (empty: SingleInstance's default).
    static int run(QApplication& app, const CoreAccess::SystemEnvironmentStore& store,
                   const StartupOptions& options = {}, const QString& instanceFolder = {});
};

} // namespace Orvanta

#pragma once

#include "access/SystemEnvironmentStore.h"

class QApplication;

namespace Orvanta {

// Everything main does once the QApplication exists: find, load and start the core, show the window, run.
// Returns the process exit code.
class Startup {
public:
    static int run(QApplication& app, const CoreAccess::SystemEnvironmentStore& store);
};

} // namespace Orvanta

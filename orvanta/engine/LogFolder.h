#pragma once

#include <QString>

namespace Orvanta {

// The core's log folder (<local application data>/QuorvexPro/logs), where the core writes its logs and
// orvanta-cli its own; the window opens it, failures name it. Its bytes kept, as the core names it.
QString logFolder();

} // namespace Orvanta

/*
 * Converts the platform's log directory path to a QString on each call.
 */
#include "engine/LogFolder.h"

#include "engine/NativePath.h"
#include "platform/LocalAppData.h"

namespace Orvanta {

QString logFolder() {
    return fileNameFromPath(Platform::coreLogsDirectory());
}

} // namespace Orvanta

/*
 * Runs the clearing on a folder given as a Qt name and converts the removed paths back with their
 * undecodable bytes escaped.
 */
#include "engine/OutputLeftovers.h"

#include "engine/NativePath.h"
#include "scene/LeftoverClearing.h"

namespace Orvanta {

QStringList clearOutputLeftovers(const QString& folder) {
    QStringList removed;
    for (const auto& path : OutputFiles::clearLeftovers(nativePath(folder))) {
        removed.append(fileNameFromPath(path));
    }
    return removed;
}

} // namespace Orvanta

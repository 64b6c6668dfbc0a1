#include "engine/OutputLeftovers.h"

#include "engine/NativePath.h"
#include "scene/OutputFiles.h"

#include <set>
#include <vector>

namespace Orvanta {

QStringList clearOutputLeftovers(const QString& folder) {
    std::vector<std::pair<std::filesystem::path, OutputFiles::Partial>> gone;
    std::set<std::filesystem::path> heldByTheLiving; // final names that a running process holds a partial for
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(nativePath(folder), error)) {
        if (auto parsed = OutputFiles::parsePartial(entry.path())) {
            if (OutputFiles::isGone(parsed->owner)) {
                gone.emplace_back(entry.path(), std::move(*parsed));
            } else {
                heldByTheLiving.insert(parsed->finalPath);
            }
        }
    }
    QStringList removed;
    for (const auto& [path, partial] : gone) {
        if (!OutputFiles::regularFile(path) || !std::filesystem::remove(path, error)) {
            continue;
        }
        removed.append(fileNameFromPath(path));
        // The dead process's placeholder: made empty just before its partial and never written. A name that a
        // running process holds now is that process's.
        if (heldByTheLiving.count(partial.finalPath)) {
            continue;
        }
        if (const auto placeholder = OutputFiles::regularFile(partial.finalPath);
            placeholder && placeholder->size == 0 &&
            OutputFiles::removeIfUnchanged(partial.finalPath, placeholder->identity, true)) {
            removed.append(fileNameFromPath(partial.finalPath));
        }
    }
    return removed;
}

} // namespace Orvanta

#include "engine/OutputLeftovers.h"

#include "scene/OutputFiles.h"

#include <QDir>
#include <QSet>

#include <vector>

namespace Orvanta {

QStringList clearOutputLeftovers(const QString& folder) {
    const QDir dir(folder);
    const auto names = dir.entryList({QStringLiteral("*") + OutputFiles::PartialSuffix},
                                     QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::vector<std::pair<QString, OutputFiles::Partial>> gone;
    QSet<QString> heldByTheLiving; // final names that a running process holds a partial for
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (auto parsed = OutputFiles::parsePartial(std::filesystem::path(path.toStdU16String()))) {
            const QString finalPath = QString::fromStdU16String(parsed->finalPath.u16string());
            if (OutputFiles::isGone(parsed->owner)) {
                gone.emplace_back(path, std::move(*parsed));
            } else {
                heldByTheLiving.insert(finalPath);
            }
        }
    }
    QStringList removed;
    for (const auto& [path, partial] : gone) {
        const std::filesystem::path partialPath(path.toStdU16String());
        std::error_code error;
        if (!OutputFiles::regularFile(partialPath) || !std::filesystem::remove(partialPath, error)) {
            continue;
        }
        removed.append(path);
        // The dead process's placeholder: made empty just before its partial and never written. A name that a
        // running process holds now is that process's.
        const QString finalPath = QString::fromStdU16String(partial.finalPath.u16string());
        if (heldByTheLiving.contains(finalPath)) {
            continue;
        }
        if (const auto placeholder = OutputFiles::regularFile(partial.finalPath);
            placeholder && placeholder->size == 0 &&
            OutputFiles::removeIfUnchanged(partial.finalPath, placeholder->identity, true)) {
            removed.append(finalPath);
        }
    }
    return removed;
}

} // namespace Orvanta

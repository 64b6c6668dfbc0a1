#include "QueueInput.h"

#include "engine/QueueFile.h"

#include <QFileInfo>

namespace Orvanta::Cli {

namespace QueueInput {

bool read(const QString& path, QList<Orvanta::QueueItem>& items, QString& error) {
    const auto read = Orvanta::QueueFile::read(path);
    if (!read.ok()) {
        error = read.status().text();
        return false;
    }
    const QList<Orvanta::QueueItem>& all = read.value();
    // What the window would run: Ready and Failed items; those that were running when the file was written
    // run again. Completed and disabled items stay as they are.
    for (const Orvanta::QueueItem& item : std::as_const(all)) {
        if (item.status == Orvanta::Pending || item.status == Orvanta::Failed ||
            item.status == Orvanta::Processing) {
            items.append(item);
        }
    }
    return true;
}

bool bind(Orvanta::QueueItem& item, const Orvanta::QueueItem& entry, const QuorvexPro::SceneList& scenes,
          const QString& defaultDirectory, QString& error) {
    item.sceneName = entry.sceneName;
    item.scene = nullptr;
    for (const auto& candidate : scenes) {
        if (candidate && QString::fromStdString(candidate->name) == entry.sceneName) {
            item.scene = candidate;
        }
    }
    if (!item.scene) {
        error = QStringLiteral("There is no scene \"%1\" for %2. --list-scenes shows the scenes.")
                    .arg(entry.sceneName, entry.filePath);
        return false;
    }
    item.outputDirectory = entry.outputDirectory.isEmpty()
                               ? defaultDirectory
                               : QFileInfo(entry.outputDirectory).absoluteFilePath();
    return true;
}

} // namespace QueueInput

} // namespace Orvanta::Cli

#include "app/QueueStore.h"

#include "app/QueueModel.h"
#include "engine/OutputLeftovers.h"
#include "engine/QueueFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Orvanta {
namespace {

// An item cut off in the middle of its run has no complete output: what it left is its partial files and the
// empty placeholders under their final names, which the engine tells from everything else and clears.
void clearUnfinishedOutputs(const QueueItem& item) {
    if (!item.outputPath.isEmpty()) {
        Orvanta::clearOutputLeftovers(QFileInfo(item.outputPath).absolutePath());
    }
}

} // namespace

QueueStore::QueueStore(QString filePath)
    : file(std::move(filePath)) {}

QString QueueStore::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("queue.json"));
}

QByteArray QueueStore::encode(const QList<QueueItem>& items) {
    return QueueFile::encode(items);
}

bool QueueStore::decode(const QByteArray& data, QList<QueueItem>& items, QString& error) {
    Result<QList<QueueItem>> decoded = QueueFile::decode(data);
    if (!decoded.ok()) {
        error = decoded.status().text();
        return false;
    }
    items = decoded.value();
    for (QueueItem& item : items) {
        item.fileSizeText = QueueModel::sizeText(item.fileSize);
    }
    return true;
}

bool QueueStore::save(const QList<QueueItem>& items, QString* error) const {
    if (const Status written = QueueFile::write(file, items); !written.ok()) {
        if (error) {
            *error = written.text();
        }
        return false;
    }
    return true;
}

QueueStore::Loaded QueueStore::load() const {
    Loaded loaded;
    const QFileInfo info(file);
    // A link to nothing exists as a link: it is set aside like anything else that is not a queue.
    if (!info.exists() && !info.isSymLink()) {
        return loaded;
    }
    QString error;
    QList<QueueItem> items;
    const Result<QByteArray> data = QueueFile::readRegularFile(file);
    if (!data.ok()) {
        error = data.status().text();
    }
    if (data.ok() && decode(data.value(), items, error)) {
        for (QueueItem& item : items) {
            if (item.status == Processing) {
                // Waiting items of the batch were Processing too; those that ran had named their output.
                if (!item.outputPath.isEmpty()) {
                    loaded.interrupted.append(item.fileName);
                }
                clearUnfinishedOutputs(item);
                item = QueueModel::resetCopy(item);
            }
        }
        loaded.items = items;
        return loaded;
    }
    loaded.setAsidePath = file + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Copied only when renaming fails and the file is a plain one of a size that can be read.
    const bool copyable = info.isFile() && !info.isSymLink() && info.size() <= MaxFileBytes;
    if (!QFile::rename(file, loaded.setAsidePath) && !(copyable && QFile::copy(file, loaded.setAsidePath))) {
        loaded.setAsidePath.clear(); // left in place; the caller must not write over it
    }
    loaded.problem = error;
    return loaded;
}

} // namespace Orvanta

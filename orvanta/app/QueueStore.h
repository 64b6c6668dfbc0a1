#pragma once

#include "engine/QueueFile.h"
#include "engine/QueueItem.h"

#include <QList>
#include <QString>

namespace Orvanta {

// The queue kept in a file under the application's data folder, so that closing the window or a crash
// loses nothing. The file is replaced atomically on every save.
class QueueStore {
public:
    struct Loaded {
        QList<QueueItem> items;
        QString problem; // set when the file could not be read; it was then set aside under setAsidePath
        QString setAsidePath;
        // The names of the items that were running when the last session ended; they come back Pending with
        // the batch's waiting items.
        QStringList interrupted;
    };

    // The largest queue file read: a queue of a hundred thousand items takes about a tenth of it. A larger
    // file, or one that is not a regular file (a FIFO, a device, a folder, a link to one), is set aside
    // unread like a damaged one.
    static constexpr qint64 MaxFileBytes = QueueFile::MaxFileBytes;

    explicit QueueStore(QString filePath = defaultPath());

    // <application local data folder>/queue.json
    static QString defaultPath();
    const QString& path() const { return file; }

    // Writes the items; false with error set when the folder or the file cannot be written.
    bool save(const QList<QueueItem>& items, QString* error = nullptr) const;

    // Reads the items as a restart should see them: items that were running come back Pending with their
    // unfinished output cleared. No file is an empty queue; an unreadable one is renamed aside, never
    // dropped.
    Loaded load() const;

    // JSON form of one item and back; exposed for tests.
    static QByteArray encode(const QList<QueueItem>& items);
    static bool decode(const QByteArray& data, QList<QueueItem>& items, QString& error);

private:
    QString file;
};

} // namespace Orvanta

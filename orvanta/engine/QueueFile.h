#pragma once

#include "engine/QueueItem.h"
#include "engine/pipeline/Status.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Orvanta {

// The queue as a file: the window keeps its queue in one, exports and imports it, and orvanta-cli --queue
// runs one, so a batch prepared in the window runs on a server or a farm. JSON: {"version": 1, "items":
// [...]} with each item's input, scene name, output folder, status and the results of its last run.
namespace QueueFile {

// The largest queue file read: a queue of a hundred thousand items takes about a tenth of it.
constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;

QByteArray encode(const QList<QueueItem>& items);
// Fails when data is not a queue file of this version or an item is damaged. Items get no scene (only its
// name) and no size text.
Result<QList<QueueItem>> decode(const QByteArray& data);

// Reads path when it is a regular file within MaxFileBytes (a FIFO, a device, a folder or a link to one is
// refused unread, without blocking); fails with the reason otherwise.
Result<QByteArray> readRegularFile(const QString& path);
// Reads and decodes; a failure names the file.
Result<QList<QueueItem>> read(const QString& path);
// Replaces path atomically; a failure names the file.
Status write(const QString& path, const QList<QueueItem>& items);

} // namespace QueueFile

} // namespace Orvanta

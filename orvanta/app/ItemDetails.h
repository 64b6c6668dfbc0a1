#pragma once

#include "engine/QueueItem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Orvanta {

// What the details view says about one item: input, scene, outputs, status, error, time and the core's log.
class ItemDetails {
public:
    static constexpr int MaxLogLines = 200;

    static QString text(const QueueItem& item, const QStringList& logLines);

    // The lines of the core's log files in logFolder whose time stamps lie within the item's run (a second
    // of slack on each side); the newest MaxLogLines of them.
    static QStringList coreLogLines(const QString& logFolder, const QDateTime& from, const QDateTime& to);
};

} // namespace Orvanta

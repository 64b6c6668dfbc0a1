#pragma once

#include "engine/QueueItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace Orvanta {

// The running batch at a glance: how many of its items are done and failed, how long it has run, and when it
// should end at the throughput measured so far.
struct BatchOverview {
    int total = 0;
    int done = 0; // completed or failed
    int failed = 0;
    double percent = 0; // of the whole batch
    qint64 elapsedMs = 0;
    qint64 etaMs = -1; // unknown until some progress has been measured

    // The ETA is the later of the batch's rate so far and each running item's own rate since it started
    // (now is when the numbers are taken), so that one long item at the end is not hidden by many short ones.
    static BatchOverview of(const QList<QueueItem>& items, const QList<int>& batchRows, qint64 elapsedMs,
                            const QDateTime& now = QDateTime::currentDateTime());

    // "3 of 10 done · 1 failed · Elapsed 00:01:02 · ETA 00:03:00"
    QString text(bool finished) const;
};

} // namespace Orvanta

#pragma once

#include "engine/QueueItem.h"
#include "engine/ThreadBudget.h"

#include <QList>
#include <QtGlobal>

namespace Orvanta {

// The order in which a parallel batch starts its items and the threads each gets. Items started in list order
// end the batch on whichever long item came last, running alone on a fair share of the cores; started longest
// first, with threads by their share of the batch's work, the long items run beside the short ones and finish
// about when they do.
struct BatchSchedule {
    // Indices into the batch's items, in the order they start.
    QList<qsizetype> order;
    // By index into the batch's items.
    QList<ThreadBudget> budgets;

    // From each item's duration in microseconds (0 or less: unknown), the items running at once and the
    // machine's cores. Longest first; equal durations keep the list's order, and unknown ones come last in
    // it. Each item's encoders get its share of the known work times the cores, rounded up; an item longer
    // than the known work divided by the items at once outlasts the others and gets every core. Always at
    // least the fair share of ThreadBudget::forItemsAtOnce and at most every core; decoders keep the fair
    // share.
    static BatchSchedule make(const QList<qint64>& durations, int itemsAtOnce, int cores);

    // The items' durations as their containers state them, read from the headers alone (no stream is probed
    // or decoded, so a large batch of small files spends next to nothing on it); 0 where none is stated.
    static QList<qint64> probeDurations(const QList<QueueItem>& items);
};

} // namespace Orvanta

#pragma once

#include "engine/QueueItem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Orvanta {

// How fast an item encodes, from the batch's throughput reports: frames and media seconds written in wallMs
// of its run.
struct ItemRate {
    qint64 frames = 0;
    double mediaSeconds = 0;
    double durationSeconds = 0; // the input's, 0 when unknown
    qint64 wallMs = 0;
};

// What the details view says about one item: input, scene, outputs, status, error, time, and the lines of the
// core's and FFmpeg's log that its run caused.
class ItemDetails {
public:
    // With a rate: the live speed of a running item, the average speed and output sizes of a completed one.
    static QString text(const QueueItem& item, const ItemRate* rate = nullptr);
    // "Speed: 125.0 fps · 5.00x real time"; fps only when frames were written; empty before a measure.
    static QString rateText(const ItemRate& rate);
};

} // namespace Orvanta

#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace Orvanta {

// What the driver of one item tells on its way, for whoever runs it (the batch processor turns each into its
// signal for the item's row). Each does nothing until set; all are called on the item's thread.
struct ItemEvents {
    // The output path to show for the item, once the plan is made.
    std::function<void(const QString& outputPath)> outputResolved = [](const QString&) {};
    std::function<void(double percent)> progress = [](double) {};
    // Frames written, media seconds done and the input's duration (0 when unknown), a few times a second.
    std::function<void(qint64 frames, double mediaSeconds, double durationSeconds)> throughput =
        [](qint64, double, double) {};
};

} // namespace Orvanta

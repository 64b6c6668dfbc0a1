#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace Orvanta {

// What the driver of one item tells on its way, for whoever runs it (the batch processor turns each into its
// signal for the item's row; an item run in a worker process tells the same through its runner). Each does
// nothing until set; all but log are called on the item's thread.
struct ItemEvents {
    // The output path to show for the item, once the plan is made.
    std::function<void(const QString& outputPath)> outputResolved = [](const QString&) {};
    std::function<void(double percent)> progress = [](double) {};
    // Frames written, media seconds done and the input's duration (0 when unknown), a few times a second.
    std::function<void(qint64 frames, double mediaSeconds, double durationSeconds)> throughput =
        [](qint64, double, double) {};
    // Something a user should know about the item that does not make it fail.
    std::function<void(const QString& text)> message = [](const QString&) {};
    // A line of the core's or FFmpeg's log that the item caused ("Core: ...", "FFmpeg: ..."); from any
    // thread, FFmpeg's and the core's own among them.
    std::function<void(const QString& line)> log = [](const QString&) {};
};

} // namespace Orvanta

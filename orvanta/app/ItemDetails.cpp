/*
 * Builds the plain text of the details pane for one item. text writes its lines through a stream
 * into one string and leaves out optional ones whose data is missing; statistics adds speed and
 * size lines when a rate is given, and rateText formats the speed. No state is kept between calls,
 * and file sizes are read from disk each time.
 */
#include "app/ItemDetails.h"

#include "app/ProgressBarDelegate.h"
#include "app/QueueModel.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace Orvanta {
namespace {

QString when(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// For 1000 frames and 40 media seconds in 8000 ms, seconds is 8, which gives 125.0 fps and 5.00x.
// The check on wallMs also keeps zero out of both divisions.
QString ItemDetails::rateText(const ItemRate& rate) {
    if (rate.wallMs <= 0 || rate.mediaSeconds <= 0) {
        return {};
    }
    const double seconds = double(rate.wallMs) / 1000;
    QString line = QStringLiteral("Speed: ");
    if (rate.frames > 0) {
        line += QStringLiteral("%1 fps \u00b7 ").arg(double(rate.frames) / seconds, 0, 'f', 1);
    }
    return line + QStringLiteral("%1x real time").arg(rate.mediaSeconds / seconds, 0, 'f', 2);
}

namespace {

// A running item gets its speed line and nothing more, a completed one the average, duration and
// sizes; other statuses add no lines.
void statistics(QTextStream& s, const QueueItem& item, const ItemRate& rate) {
    const QString speed = ItemDetails::rateText(rate);
    if (item.status == Processing && !speed.isEmpty()) {
        s << speed << '\n';
    }
    if (item.status != Completed) {
        return;
    }
    if (!speed.isEmpty()) {
        s << speed << " (average)\n";
    }
    if (rate.mediaSeconds > 0) {
        s << "Media duration: " << ProgressBarDelegate::timeText(qint64(rate.mediaSeconds * 1000)) << '\n';
    }
    qint64 bytes = 0;
    for (const QString& file : item.outputFiles) {
        // A file that has gone since the run adds 0 bytes but still counts in the number of files.
        bytes += QFileInfo(file).size();
    }
    const auto files = item.outputFiles.size();
    s << "Output size: " << QueueModel::sizeText(bytes) << " in " << files
      << (files == 1 ? " file\n" : " files\n");
}

} // namespace

QString ItemDetails::text(const QueueItem& item, const ItemRate* rate) {
    QString out;
    QTextStream s(&out);
    s << "Input: " << QDir::toNativeSeparators(item.filePath) << " (" << item.fileSizeText << ")\n";
    // A name without a scene behind it is marked as missing; without a name there is nothing to
    // miss.
    s << "Scene: " << (item.sceneName.isEmpty() ? QStringLiteral("(none)") : item.sceneName)
      << (!item.scene && !item.sceneName.isEmpty() ? " (missing)" : "") << '\n';
    s << "Output directory: " << QDir::toNativeSeparators(item.outputDirectory) << '\n';
    QStringList outputs = item.outputFiles;
    // The single path stands in as long as no list of files has been set.
    if (outputs.isEmpty() && !item.outputPath.isEmpty()) {
        outputs.append(item.outputPath);
    }
    if (!outputs.isEmpty()) {
        // A failed item keeps none of its files: what it began is removed, so they are named as planned only.
        s << (item.status == Failed ? "Planned output files (none kept):\n" : "Output files:\n");
        for (const QString& file : std::as_const(outputs)) {
            s << "  " << QDir::toNativeSeparators(file) << '\n';
        }
    }
    s << "Status: "
      << (QueueModel::isCancelled(item) ? QStringLiteral("Stopped") : QueueModel::statusText(item.status))
      << '\n';
    if (!item.errorMessage.isEmpty()) {
        s << (QueueModel::isCancelled(item) ? "Reason: " : "Error: ") << item.errorMessage << '\n';
    }
    if (item.status == Completed && item.encodingTimeMs >= 0) {
        s << "Encoding time: " << ProgressBarDelegate::timeText(item.encodingTimeMs) << '\n';
    }
    if (rate) {
        statistics(s, item, *rate);
    }
    if (item.startedAt.isValid()) {
        s << "Started: " << when(item.startedAt);
        if (item.finishedAt.isValid()) {
            s << "    Finished: " << when(item.finishedAt);
        }
        s << '\n';
    }
    if (!item.logLines.isEmpty()) {
        s << "\nLog of the run:\n";
        for (const QString& line : item.logLines) {
            s << line << '\n';
        }
    }
    return out;
}

} // namespace Orvanta

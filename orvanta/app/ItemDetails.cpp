#include "app/ItemDetails.h"

#include "app/ProgressBarDelegate.h"
#include "app/QueueModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace Orvanta {
namespace {

constexpr int StampLength = 23; // "yyyy-MM-dd HH:mm:ss.zzz"
constexpr qint64 SlackMs = 1000;

QString when(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString ItemDetails::text(const QueueItem& item, const QStringList& logLines) {
    QString out;
    QTextStream s(&out);
    s << "Input: " << QDir::toNativeSeparators(item.filePath) << " (" << item.fileSizeText << ")\n";
    s << "Scene: " << (item.sceneName.isEmpty() ? QStringLiteral("(none)") : item.sceneName)
      << (!item.scene && !item.sceneName.isEmpty() ? " (missing)" : "") << '\n';
    s << "Output directory: " << QDir::toNativeSeparators(item.outputDirectory) << '\n';
    QStringList outputs = item.outputFiles;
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
    if (item.startedAt.isValid()) {
        s << "Started: " << when(item.startedAt);
        if (item.finishedAt.isValid()) {
            s << "    Finished: " << when(item.finishedAt);
        }
        s << '\n';
    }
    if (!logLines.isEmpty()) {
        s << "\nCore log during the run:\n";
        for (const QString& line : logLines) {
            s << line << '\n';
        }
    }
    return out;
}

QStringList ItemDetails::coreLogLines(const QString& logFolder, const QDateTime& from, const QDateTime& to) {
    if (!from.isValid()) {
        return {};
    }
    const QDateTime first = from.addMSecs(-SlackMs);
    const QDateTime last = (to.isValid() ? to : QDateTime::currentDateTime()).addMSecs(SlackMs);
    QList<std::pair<QDateTime, QString>> lines;
    const QFileInfoList files =
        QDir(logFolder).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Time);
    for (const QFileInfo& info : files) {
        if (info.lastModified() < first) {
            break; // sorted newest first: the rest were written before the run
        }
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        QTextStream in(&file);
        QString line;
        while (in.readLineInto(&line)) {
            const QDateTime stamp =
                QDateTime::fromString(line.left(StampLength), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            if (stamp.isValid() && stamp >= first && stamp <= last) {
                lines.append({stamp, line});
            }
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList result;
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - MaxLogLines); i < lines.size(); ++i) {
        result.append(lines[i].second);
    }
    return result;
}

} // namespace Orvanta

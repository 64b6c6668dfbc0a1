#include "BatchReporter.h"

#include "engine/BatchProcessor.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

void writeLine(FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

QString clockText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

BatchReporter::BatchReporter(Orvanta::BatchProcessor& processor, QStringList fileList, Style reportStyle)
    : files(std::move(fileList))
    , style(reportStyle) {
    using Orvanta::BatchProcessor;
    connect(&processor, &BatchProcessor::itemEncodingStarted, this, &BatchReporter::started);
    connect(&processor, &BatchProcessor::itemOutputResolved, this, &BatchReporter::resolved);
    connect(&processor, &BatchProcessor::itemProgress, this, &BatchReporter::progress);
    connect(&processor, &BatchProcessor::itemCompleted, this, &BatchReporter::completed);
    connect(&processor, &BatchProcessor::itemFailed, this, &BatchReporter::failed);
    connect(&processor, &BatchProcessor::batchFinished, this, &BatchReporter::finished);
}

void BatchReporter::json(const QString& event, int row, const QString& key, const QVariant& value) {
    QJsonObject object{{"event", event}};
    if (row >= 0) {
        object.insert("item", row);
        object.insert("file", files.value(row));
    }
    if (!key.isEmpty()) {
        object.insert(key, QJsonValue::fromVariant(value));
    }
    writeLine(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void BatchReporter::started(int row) {
    running[row].clock.start();
    if (style == Style::Json) {
        json("started", row);
    } else if (style == Style::Plain) {
        writeLine(stdout, QStringLiteral("Started %1").arg(files.value(row)));
    } else {
        redraw();
    }
}

void BatchReporter::resolved(int row, const QString& output) {
    if (style == Style::Json && !output.isEmpty()) {
        json("outputResolved", row, "output", output);
    }
}

void BatchReporter::progress(int row, double percent) {
    if (!running.contains(row)) {
        return;
    }
    running[row].percent = percent;
    if (style == Style::Json) {
        json("progress", row, "percent", percent);
    } else if (style == Style::Live) {
        redraw();
    }
}

void BatchReporter::completed(int row, const QString& output) {
    clearLive();
    running.remove(row);
    if (style == Style::Json) {
        json("completed", row, "output", output);
    } else {
        writeLine(stdout, QStringLiteral("%1 -> %2").arg(files.value(row), output));
    }
    redraw();
}

void BatchReporter::failed(int row, const QString& error) {
    clearLive();
    running.remove(row);
    if (style == Style::Json) {
        json("failed", row, "error", error);
    } else {
        writeLine(stderr, QStringLiteral("%1: %2").arg(files.value(row), error));
    }
    redraw();
}

void BatchReporter::finished(int succeeded, int failedCount) {
    clearLive();
    if (style == Style::Json) {
        QJsonObject object{{"event", "batchFinished"}, {"succeeded", succeeded}, {"failed", failedCount}};
        writeLine(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } else {
        writeLine(stdout, QStringLiteral("Successful: %1, Failed: %2").arg(succeeded).arg(failedCount));
    }
}

void BatchReporter::clearLive() {
    if (style != Style::Live || liveLines == 0) {
        return;
    }
    // Up over the live block and clear it, so that finished lines scroll above the display.
    std::fprintf(stdout, "\033[%dA\033[J", liveLines);
    liveLines = 0;
}

void BatchReporter::redraw() {
    if (style != Style::Live) {
        return;
    }
    clearLive();
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        const qint64 elapsed = it->clock.elapsed();
        const QString left = it->percent >= 1 ? clockText(qint64(elapsed * (100 - it->percent) / it->percent))
                                              : QStringLiteral("--:--:--");
        std::fprintf(stdout, "%3d%%  %s  elapsed %s  left %s\n", int(it->percent),
                     files.value(it.key()).toLocal8Bit().constData(), qPrintable(clockText(elapsed)), qPrintable(left));
        ++liveLines;
    }
    std::fflush(stdout);
}

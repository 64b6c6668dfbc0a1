#include "BatchReporter.h"

#include "engine/BatchProcessor.h"
#include "engine/ClockText.h"
#include "engine/NativeFileName.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Orvanta::Cli {

namespace {

// Progress events come at least this often for every encoding item.
constexpr qint64 HeartbeatMs = 750;
constexpr int TickMs = 250;

void writeText(FILE* stream, const QString& text) {
    const QByteArray bytes = Orvanta::displayFileName(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

using Orvanta::clockText;

// File names in events in the form shown to people: JSON text cannot carry bytes that are no UTF-8.
QJsonValue shown(const QJsonValue& value) {
    if (value.isString()) {
        return Orvanta::displayFileName(value.toString());
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& each : value.toArray()) {
            array.append(shown(each));
        }
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            it.value() = shown(it.value());
        }
        return object;
    }
    return value;
}

// Dividing by a power of ten (not multiplying by a step) gives the double that prints as the short decimal.
double rounded(double value, double scale) {
    return std::round(value * scale) / scale;
}

int terminalWidth(FILE* stream) {
    winsize size{};
    return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

} // namespace

BatchReporter::BatchReporter(Orvanta::BatchProcessor& processor, QStringList fileList, Style reportStyle,
                             QString logFolder, FILE* liveStream)
    : files(std::move(fileList))
    , style(reportStyle)
    , logFolder(std::move(logFolder))
    , live(liveStream) {
    using Orvanta::BatchProcessor;
    connect(&processor, &BatchProcessor::itemEncodingStarted, this, &BatchReporter::started);
    connect(&processor, &BatchProcessor::itemOutputResolved, this, &BatchReporter::resolved);
    connect(&processor, &BatchProcessor::itemProgress, this, &BatchReporter::progress);
    connect(&processor, &BatchProcessor::itemThroughput, this, &BatchReporter::throughput);
    connect(&processor, &BatchProcessor::itemFilesWritten, this,
            [this](int row, const QStringList& outputs) { items[row].outputs = outputs; });
    connect(&processor, &BatchProcessor::itemCompleted, this, &BatchReporter::completed);
    connect(&processor, &BatchProcessor::itemSkipped, this, &BatchReporter::skipped);
    connect(&processor, &BatchProcessor::itemMessage, this, [this](int row, const QString& text) {
        message(files.value(row) + QStringLiteral(": ") + text);
    });
    connect(&processor, &BatchProcessor::itemFailed, this,
            [this](int row, const QString& error) { failed(row, error, items.value(row).encoding); });
    connect(&ticker, &QTimer::timeout, this, &BatchReporter::heartbeat);
    ticker.setTimerType(Qt::PreciseTimer);
}

BatchReporter::Style BatchReporter::styleFor(bool json, bool quiet, FILE*& liveStream) {
    if (json || quiet) {
        return json ? Style::Json : Style::Quiet;
    }
    // A dumb terminal shows cursor codes as text.
    if (qgetenv("TERM") == "dumb" || !isatty(STDERR_FILENO)) {
        return Style::Plain;
    }
    // With standard output piped (| tee log) the view goes to the terminal on standard error.
    liveStream = isatty(STDOUT_FILENO) ? stdout : stderr;
    return Style::Live;
}

void BatchReporter::json(QJsonObject object) {
    object.insert("time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    writeText(stdout,
              QString::fromUtf8(QJsonDocument(shown(object).toObject()).toJson(QJsonDocument::Compact)) +
                  QLatin1Char('\n'));
}

QJsonObject BatchReporter::itemObject(const char* event, int row) const {
    return {{"event", event}, {"item", row}, {"file", files.value(row)}};
}

void BatchReporter::batchStarted(const QJsonObject& details, const QList<int>& rows) {
    for (int row : rows) {
        items.insert(row, Item{});
    }
    if (style == Style::Json) {
        QJsonObject object = details;
        object.insert("event", "batchStarted");
        json(object);
    }
    ticker.start(TickMs);
}

void BatchReporter::skipped(int row, const QStringList& outputs) {
    ++skippedCount;
    items[row].done = true;
    if (style == Style::Json) {
        QJsonObject object = itemObject("skipped", row);
        object.insert("reason", "outputsExist");
        object.insert("outputs", QJsonArray::fromStringList(outputs));
        json(object);
    } else if (style != Style::Quiet) {
        keep(stdout, QStringLiteral("Skipped %1: made already as %2\n")
                         .arg(files.value(row), outputs.join(QStringLiteral(", "))));
    }
}

void BatchReporter::message(const QString& line) {
    keep(stderr, line + QLatin1Char('\n'));
}

void BatchReporter::started(int row) {
    Item& item = items[row];
    item.encoding = true;
    item.clock.start();
    if (style == Style::Json) {
        json(itemObject("started", row));
    } else if (style == Style::Plain) {
        writeText(stdout, QStringLiteral("Started %1\n").arg(files.value(row)));
    } else {
        redraw();
    }
}

void BatchReporter::resolved(int row, const QString& output) {
    Item& item = items[row];
    // Parallel batches name the outputs before the item runs, and the run names them again.
    if (output.isEmpty() || output == item.resolved) {
        return;
    }
    item.resolved = output;
    if (style == Style::Json) {
        QJsonObject object = itemObject("outputResolved", row);
        object.insert("output", output);
        json(object);
    }
}

QJsonObject BatchReporter::progressObject(int row) {
    Item& item = items[row];
    item.lastReport = item.clock.elapsed();
    const double elapsed = double(item.lastReport) / 1000.0;
    double percent = item.percent;
    if (item.durationSeconds > 0) {
        percent = std::max(percent, std::min(100.0, item.mediaSeconds / item.durationSeconds * 100.0));
    }
    const double speed = elapsed > 0 ? item.mediaSeconds / elapsed : 0;
    QJsonObject object = itemObject("progress", row);
    object.insert("percent", rounded(percent, 10));
    object.insert("frames", item.frames);
    object.insert("fps", rounded(elapsed > 0 ? double(item.frames) / elapsed : 0, 10));
    object.insert("speed", rounded(speed, 100));
    object.insert("elapsed", rounded(elapsed, 10));
    if (item.durationSeconds > 0 && speed > 0) {
        object.insert("eta", rounded(std::max(0.0, item.durationSeconds - item.mediaSeconds) / speed, 10));
    } else {
        object.insert("eta", QJsonValue::Null);
    }
    return object;
}

void BatchReporter::progress(int row, double percent) {
    Item& item = items[row];
    if (!item.encoding || item.done) {
        return;
    }
    item.percent = percent;
    if (style == Style::Json && int(percent) != item.reportedPercent) {
        item.reportedPercent = int(percent);
        json(progressObject(row));
    } else if (style == Style::Live) {
        redraw();
    }
}

void BatchReporter::throughput(int row, qint64 frames, double mediaSeconds, double durationSeconds) {
    Item& item = items[row];
    item.frames = frames;
    item.mediaSeconds = mediaSeconds;
    item.durationSeconds = durationSeconds;
}

void BatchReporter::heartbeat() {
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->encoding && !it->done && style == Style::Json &&
            (it->lastReport < 0 || it->clock.elapsed() - it->lastReport >= HeartbeatMs)) {
            json(progressObject(it.key()));
        }
    }
    if (style == Style::Live) {
        redraw();
    }
}

void BatchReporter::completed(int row, const QString& output) {
    Item& item = items[row];
    item.done = true;
    if (item.outputs.isEmpty() && !output.isEmpty()) {
        item.outputs = QStringList{output};
    }
    if (style == Style::Json) {
        QJsonObject object = itemObject("completed", row);
        object.insert("output", output);
        object.insert("outputs", QJsonArray::fromStringList(item.outputs));
        object.insert("elapsed", rounded(double(item.clock.elapsed()) / 1000.0, 10));
        json(object);
    } else if (style != Style::Quiet) {
        keep(stdout,
             QStringLiteral("%1 -> %2\n").arg(files.value(row), item.outputs.join(QStringLiteral(", "))));
    }
}

void BatchReporter::failed(int row, const QString& error, bool wasStarted) {
    Item& item = items[row];
    item.done = true;
    if (style == Style::Json) {
        QJsonObject object = itemObject("failed", row);
        object.insert("error", error);
        object.insert("started", wasStarted);
        object.insert("logFolder", logFolder);
        json(object);
    } else {
        keep(stderr, QStringLiteral("%1: %2\n").arg(files.value(row), error));
    }
}

void BatchReporter::finished(int succeeded, int failedCount, bool stopped) {
    ticker.stop();
    // A stop leaves items that never ran; each still gets its outcome.
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!it->done) {
            failed(it.key(), QStringLiteral("Not started: the batch was stopped"), it->encoding);
        }
    }
    clearLive();
    if (style == Style::Json) {
        json({{"event", "batchFinished"},
              {"succeeded", succeeded},
              {"failed", failedCount},
              {"skipped", skippedCount},
              {"stopped", stopped},
              {"logFolder", logFolder}});
        return;
    }
    QString summary = QStringLiteral("Successful: %1, Failed: %2").arg(succeeded).arg(failedCount);
    if (skippedCount > 0) {
        summary += QStringLiteral(", Skipped: %1").arg(skippedCount);
    }
    writeText(stdout, summary + QLatin1Char('\n'));
    if (failedCount > 0) {
        writeText(style == Style::Live ? live : stderr,
                  QStringLiteral("The logs are in %1\n").arg(logFolder));
    }
}

void BatchReporter::keep(FILE* stream, const QString& text) {
    // Lines for a pipe go there as they are.
    if (style != Style::Live || (stream == stdout && live != stdout)) {
        writeText(stream, text);
        return;
    }
    // One stream in order: the live view and the lines it keeps all go to the terminal it is drawn on.
    clearLive();
    writeText(live, text);
    redraw();
}

void BatchReporter::clearLive() {
    if (style != Style::Live || liveLines == 0) {
        return;
    }
    // Up over the live view and clear it, so that the lines that stay scroll above it.
    writeText(live, QStringLiteral("\r\033[%1A\033[J").arg(liveLines));
    liveLines = 0;
}

void BatchReporter::redraw() {
    if (style != Style::Live) {
        return;
    }
    clearLive();
    // Lines are cut to the terminal's width: a wrapped line would be counted as one and leave a stale line.
    const int width = std::max(20, terminalWidth(live) - 1);
    QString view;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (!it->encoding || it->done) {
            continue;
        }
        const qint64 elapsed = it->clock.elapsed() / 1000;
        const double percent = it->durationSeconds > 0
                                   ? std::min(100.0, it->mediaSeconds / it->durationSeconds * 100.0)
                                   : it->percent;
        const double seconds = double(it->clock.elapsed()) / 1000.0;
        const double speed = seconds > 0 ? it->mediaSeconds / seconds : 0;
        const QString left = it->durationSeconds > 0 && speed > 0
                                 ? clockText(qint64((it->durationSeconds - it->mediaSeconds) / speed))
                                 : QStringLiteral("--:--:--");
        QString line = QStringLiteral("%1%  %2 fps  %3x  elapsed %4  left %5  %6")
                           .arg(int(percent), 3)
                           .arg(seconds > 0 ? double(it->frames) / seconds : 0, 0, 'f', 1)
                           .arg(speed, 0, 'f', 2)
                           .arg(clockText(elapsed), left, files.value(it.key()));
        if (line.size() > width) {
            line = line.left(width - 3) + QStringLiteral("...");
        }
        view += line + QLatin1Char('\n');
        ++liveLines;
    }
    writeText(live, view);
}

} // namespace Orvanta::Cli

#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace Orvanta {
class BatchProcessor;
}
namespace Orvanta::Cli {

// Shows a batch: JSON lines for programs, a live view on a terminal, plain lines otherwise.
class BatchReporter : public QObject {
public:
    // Quiet: only failures and the summary.
    enum class Style { Plain, Live, Json, Quiet };

    // files: the inputs as given, by row. logFolder: named with failures. liveStream: the terminal the live
    // view is drawn on (standard output, or standard error when only that one is a terminal).
    BatchReporter(Orvanta::BatchProcessor& processor, QStringList files, Style style, QString logFolder,
                  FILE* liveStream = stdout);

    // The style for this process's streams: the live view needs a terminal that takes cursor codes.
    static Style styleFor(bool json, bool quiet, FILE*& liveStream);

    // Before the processor starts: the batch's details (JSON only) and the rows handed to the processor.
    void batchStarted(const QJsonObject& details, const QList<int>& rows);
    void skipped(int row, const QStringList& outputs);
    // Text from elsewhere (FFmpeg, the core); written without breaking the live view. GUI thread only.
    void message(const QString& line);
    // The line that ends the batch, after every item's outcome.
    void finished(int succeeded, int failedCount, bool stopped);

private:
    struct Item {
        bool encoding = false;
        bool done = false;
        double percent = 0;
        int reportedPercent = -1; // the whole percent of the last progress event
        qint64 frames = 0;
        double mediaSeconds = 0;
        double durationSeconds = 0;
        QElapsedTimer clock;
        qint64 lastReport = -1; // clock time of the last progress event
        QString resolved;
        QStringList outputs;
    };

    void started(int row);
    void resolved(int row, const QString& output);
    void progress(int row, double percent);
    void throughput(int row, qint64 frames, double mediaSeconds, double durationSeconds);
    void completed(int row, const QString& output);
    void failed(int row, const QString& error, bool wasStarted);
    void heartbeat();

    void json(QJsonObject object);
    QJsonObject itemObject(const char* event, int row) const;
    QJsonObject progressObject(int row);
    // A line that stays: the live view is cleared before it and drawn again after it.
    void keep(FILE* stream, const QString& text);
    void redraw();
    void clearLive();

    QStringList files;
    Style style;
    QString logFolder;
    QMap<int, Item> items;
    int skippedCount = 0;
    FILE* live;
    int liveLines = 0;
    QTimer ticker;
};

} // namespace Orvanta::Cli

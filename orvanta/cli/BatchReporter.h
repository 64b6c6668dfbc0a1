#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace Orvanta {
class BatchProcessor;
}

// Shows a batch on the terminal: JSON lines for programs, a live display on a terminal, plain lines otherwise.
class BatchReporter : public QObject {
public:
    enum class Style { Plain, Live, Json };

    BatchReporter(Orvanta::BatchProcessor& processor, QStringList files, Style style);

private:
    struct Running {
        double percent = 0;
        QElapsedTimer clock;
    };

    void started(int row);
    void resolved(int row, const QString& output);
    void progress(int row, double percent);
    void completed(int row, const QString& output);
    void failed(int row, const QString& error);
    void finished(int succeeded, int failedCount);
    void json(const QString& event, int row, const QString& key = {}, const QVariant& value = {});
    void redraw();
    void clearLive();

    QStringList files;
    Style style;
    QMap<int, Running> running;
    int liveLines = 0;
};

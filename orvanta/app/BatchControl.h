#pragma once

#include "app/BatchOverview.h"
#include "app/ItemDetails.h"
#include "app/WhenDone.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class QWidget;

namespace Orvanta {

class BatchProcessor;
class QueueModel;
class RunningRowFollower;

// The batch as the window runs it: checks the output folders, starts the processor on the runnable rows
// and locks the queue until the batch has finished, writes the processor's reports into the model (through
// its operations only), keeps each item's measured speed, and does what the user chose for the batch's end.
class BatchControl : public QObject {
    Q_OBJECT

public:
    // window: the parent of the message boxes; summaryFolder: where a when-done command's summary goes.
    BatchControl(QWidget* window, QueueModel* model, BatchProcessor* processor, RunningRowFollower* follower,
                 QString summaryFolder);

    // The runnable rows of the selection (of the queue without one), after their output folders were
    // checked; false when nothing started.
    bool start(const QList<int>& selection);
    void stop();
    // Pauses a running batch, or resumes a paused one.
    void togglePause();
    bool isPaused() const;
    bool isStopRequested() const;
    // The window closes at the batch's end instead of the when-done action.
    void closeAtEnd() { closing = true; }
    // The last batch's numbers; false before the first batch and once the finished batch's rows were let go.
    bool hasOverview() const { return !rows.isEmpty(); }
    BatchOverview overview() const;
    bool hasEnded() const { return ended; }
    // The speed last measured for the row in this batch; null before a measure.
    const ItemRate* rate(int row) const;
    // What tells the user about a batch's end while the window is not in front.
    void setNotifier(std::function<void(const QString& title, const QString& body)> notify);

signals:
    void started();
    // An item completed or failed.
    void itemEnded(int row);
    void rateMeasured(int row);
    // The row's run caused a line of the core's or FFmpeg's log (now in its item's logLines).
    void logged(int row);
    // A file now exists on disk for the item: the queue file should know it at once.
    void outputNamed(int row);
    // After the model took the end (unlocked, unfinished rows back to Pending), before the when-done action.
    void finished();
    void closeWanted();
    // A line for the status bar.
    void message(const QString& text);

private:
    void connectProcessor();
    bool checkOutputDirectories(const QList<int>& rows);
    void onFinished(int successCount, int failCount, int notStartedCount);
    void actOnEnd(const WhenDone::Counts& counts, const QList<int>& finishedRows);
    static QString countsLine(const WhenDone::Counts& counts);
    void notifyFinished(const WhenDone::Counts& counts);
    void runWhenDoneCommand(const WhenDone::Counts& counts, const QList<int>& finishedRows);

    QWidget* window;
    QueueModel* model;
    BatchProcessor* processor;
    RunningRowFollower* follower;
    QString summaryFolder;
    QList<int> rows;
    QElapsedTimer clock;
    bool ended = false;
    bool closing = false;
    QHash<int, ItemRate> rates;
    std::function<void(const QString&, const QString&)> notifier;
};

} // namespace Orvanta

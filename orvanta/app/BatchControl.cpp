/*
 * Runs one batch from its start to the action at its end. start takes rows from the model, checks
 * their folders, locks the model and hands copies of the items to the processor. From then on the
 * processor's signals, wired in connectProcessor, write status, progress, paths and log lines back
 * by row number. onFinished unlocks the model, tells the listeners, and then asks for the window
 * to close or carries out the chosen action. The row list and the clock belong to the batch in
 * hand, so the order of steps in start and onFinished matters.
 */
#include "app/BatchControl.h"

#include "app/DesktopNotifier.h"
#include "app/FolderPrompt.h"
#include "app/QueueModel.h"
#include "app/RunningRowFollower.h"
#include "engine/BatchProcessor.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

namespace Orvanta {

BatchControl::BatchControl(QWidget* window, QueueModel* model, BatchProcessor* processor,
                           RunningRowFollower* follower, QString summaryFolder)
    : QObject(window)
    , window(window)
    , model(model)
    , processor(processor)
    , follower(follower)
    , summaryFolder(std::move(summaryFolder)) {
    // Holds the window pointer by value and nothing of this object; setNotifier replaces the whole
    // callable.
    notifier = [window](const QString& title, const QString& body) { notifyDesktop(window, title, body); };
    // The speeds are kept by row; rows that move or go take theirs with them.
    const auto forget = [this] { rates.clear(); };
    // All speeds go, not only the shifted ones: after row 2 is removed, the speed stored under 5
    // would be shown for the item that used to be row 6.
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(model, &QAbstractItemModel::rowsMoved, this, forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connectProcessor();
}

// Called once, from the constructor; a second call would double each connection, and with it the
// signals sent on to the window.
void BatchControl::connectProcessor() {
    connect(processor, &BatchProcessor::itemStarted, this,
            [this](int row) { model->setItemStatus(row, Processing, QString()); });
    connect(processor, &BatchProcessor::itemEncodingStarted, this, [this](int row) {
        model->markEncodingStarted(row);
        // The range check is for the follower alone; the model gets the row as it was reported.
        if (row >= 0 && row < model->rowCount()) {
            follower->rowStarted(row);
        }
    });
    connect(processor, &BatchProcessor::itemProgress, model, &QueueModel::setItemProgress);
    connect(processor, &BatchProcessor::itemThroughput, this,
            [this](int row, qint64 frames, double mediaSeconds, double durationSeconds) {
                // The item's own timer gives the wall time of the rate, so a report for an item
                // whose timer is not valid is dropped. The range check has to come first, because
                // items()[row] needs an existing row.
                if (row >= 0 && row < model->rowCount() && model->items()[row].timer.isValid()) {
                    rates[row] = {frames, mediaSeconds, durationSeconds, model->items()[row].timer.elapsed()};
                    emit rateMeasured(row);
                }
            });
    connect(processor, &BatchProcessor::itemOutputResolved, this, [this](int row, const QString& path) {
        model->setItemOutputPath(row, path);
        // The model takes an empty path too, but it is not announced, since the window answers
        // outputNamed by saving the queue.
        if (!path.isEmpty()) {
            emit outputNamed(row);
        }
    });
    connect(processor, &BatchProcessor::itemOutputFiles, model, &QueueModel::setItemOutputFiles);
    connect(processor, &BatchProcessor::itemCompleted, this, [this](int row) {
        model->setItemStatus(row, Completed, QString());
        // Sent after the model has changed: the window answers by counting the statuses anew from
        // the model.
        emit itemEnded(row);
    });
    // Made already by this input and scene: the row shows the outputs it has, as a completed one does.
    connect(processor, &BatchProcessor::itemSkipped, this, [this](int row, const QStringList& outputs) {
        // value(0) gives an empty string for an empty list, where first() would need an entry.
        model->setItemOutputPath(row, outputs.value(0));
        model->setItemOutputFiles(row, outputs);
        model->setItemStatus(row, Completed, QString());
        emit itemEnded(row);
    });
    connect(processor, &BatchProcessor::itemFailed, this, [this](int row, const QString& error) {
        model->setItemStatus(row, Failed, error);
        emit itemEnded(row);
    });
    connect(processor, &BatchProcessor::itemLog, this, [this](int row, const QString& line) {
        model->appendItemLog(row, line);
        emit logged(row);
    });
    connect(processor, &BatchProcessor::batchFinished, this, &BatchControl::onFinished);
}

// Goes through the rows in order and stops at the first one that fails or whose folder the user
// declines to create. Folders made for earlier rows stay even then. Two rows that share a missing
// folder ask once, since it exists by the time the second is checked.
bool BatchControl::checkOutputDirectories(const QList<int>& batchRows) {
    for (int row : batchRows) {
        const QueueItem& item = model->items()[row];
        const QString directory = item.outputDirectory;
        if (directory.isEmpty()) {
            QMessageBox::critical(
                window, QStringLiteral("Missing Output Directory"),
                QStringLiteral("Item \"%1\" has no output directory set.").arg(item.fileName));
            return false;
        }
        if (!QFileInfo(directory).isDir() &&
            !createFolderIfAgreed(
                window,
                QStringLiteral(
                    "The output directory does not exist for \"%1\":\n%2\n\nDo you want to create it?")
                    .arg(item.fileName, directory),
                directory)) {
            return false;
        }
        // Also reached by a folder created just above, so a new folder has to pass the same test
        // as an old one.
        if (!QFileInfo(directory).isWritable()) {
            QMessageBox::critical(window, QStringLiteral("Invalid Output Directory"),
                                  QStringLiteral("The output directory is not writable for \"%1\":\n%2")
                                      .arg(item.fileName, directory));
            return false;
        }
    }
    return true;
}

bool BatchControl::start(const QList<int>& selection) {
    // The lock stands for a running batch, so a second start ends here.
    if (model->isLocked()) {
        return false;
    }
    const QList<int> batchRows = model->takeRunnableRows(selection);
    if (batchRows.isEmpty() || !checkOutputDirectories(batchRows)) {
        return false;
    }
    QList<QueueItem> batch;
    // The items are copied before the model marks them as Processing below, so the processor gets
    // them as they stood when taken. A speed from an earlier run of the same row is dropped, while
    // other rows keep theirs.
    for (int r : batchRows) {
        batch.append(model->items()[r]);
        rates.remove(r);
    }
    // Rows, flags, clock and lock are all in place before the processor starts, because onFinished
    // reads the rows and closing and takes the lock off again.
    rows = batchRows;
    ended = false;
    // A close asked for during an earlier batch must not end this one.
    closing = false;
    follower->batchStarted();
    clock.start();
    model->setLocked(true);
    for (const QueueItem& item : std::as_const(batch)) {
        // number counts from 1 and rows from 0, so item 3 is row 2.
        model->setItemStatus(item.number - 1, Processing, QString());
    }
    processor->start(batch, QString());
    emit started();
    return true;
}

// Only passes the request on: the model stays locked until the processor reports batchFinished and
// onFinished runs.
void BatchControl::stop() {
    processor->stop();
}

void BatchControl::togglePause() {
    if (!model->isLocked()) {
        return;
    }
    if (processor->isPaused()) {
        processor->resume();
    } else {
        processor->pause();
    }
}

// The lock is asked as well, so a paused state still held by the processor after the end would not
// read as a paused batch.
bool BatchControl::isPaused() const {
    return model->isLocked() && processor->isPaused();
}

bool BatchControl::isStopRequested() const {
    return processor->isStopRequested();
}

// Worked out from the model at each call. Ask hasOverview first: before the first batch the clock
// has not been started and its elapsed time means nothing.
BatchOverview BatchControl::overview() const {
    return BatchOverview::of(model->items(), rows, clock.elapsed());
}

// The pointer leads into the hash and holds only until the hash next changes, so use it at once
// and do not keep it.
const ItemRate* BatchControl::rate(int row) const {
    const auto found = rates.constFind(row);
    return found == rates.cend() ? nullptr : &*found;
}

void BatchControl::setNotifier(std::function<void(const QString&, const QString&)> notify) {
    notifier = std::move(notify);
}

// The order serves the listeners of finished: the lock is off before it, so the window can enable
// its actions again; ended is set before it, so the overview line drops its ETA; the rows are
// cleared after it, because that last overview still needs them.
void BatchControl::onFinished(int successCount, int failCount, int notStartedCount) {
    const WhenDone::Counts counts{successCount, failCount, notStartedCount, processor->isStopRequested()};
    model->setLocked(false);
    follower->batchEnded();
    model->resetUnfinished();
    ended = true;
    emit finished();
    // The copy outlives the field, which is emptied so that hasOverview turns false before the end
    // action runs.
    const QList<int> finishedRows = rows;
    rows.clear();
    if (closing) {
        // The lock is off by now, so the window's closeEvent accepts without a question.
        emit closeWanted();
        return;
    }
    actOnEnd(counts, finishedRows);
}

void BatchControl::actOnEnd(const WhenDone::Counts& counts, const QList<int>& finishedRows) {
    switch (WhenDone::action()) {
    case WhenDone::Nothing:
        emit message(countsLine(counts));
        break;
    case WhenDone::Notify:
        notifyFinished(counts);
        break;
    case WhenDone::Quit:
        emit closeWanted();
        break;
    case WhenDone::RunCommand:
        runWhenDoneCommand(counts, finishedRows);
        break;
    }
}

// With 5 succeeded, 1 failed and a stop that kept back 3, the line reads "Successful: 5, failed:
// 1, not started: 3"; without a stop the last part is left out.
QString BatchControl::countsLine(const WhenDone::Counts& counts) {
    QString line = QStringLiteral("Successful: %1, failed: %2").arg(counts.succeeded).arg(counts.failed);
    if (counts.stopped) {
        line += QStringLiteral(", not started: %1").arg(counts.notStarted);
    }
    return line;
}

void BatchControl::notifyFinished(const WhenDone::Counts& counts) {
    // Only the items that ran count; those a stop kept back are named apart.
    const QString title = counts.stopped ? QStringLiteral("Batch Stopped") : QStringLiteral("Batch Complete");
    // Comes before the message box, which blocks until the user closes it. An empty notifier is
    // allowed and skips the notification.
    if (!window->isActiveWindow() && notifier) {
        notifier(title, countsLine(counts));
    }
    QString text = QStringLiteral("Successful: %1\nFailed: %2").arg(counts.succeeded).arg(counts.failed);
    if (counts.stopped) {
        text += QStringLiteral("\nNot started: %1").arg(counts.notStarted);
    }
    QMessageBox::information(window, title,
                             (counts.stopped ? QStringLiteral("Batch stopped.\n\n")
                                             : QStringLiteral("Batch processing complete.\n\n")) +
                                 text);
}

void BatchControl::runWhenDoneCommand(const WhenDone::Counts& counts, const QList<int>& finishedRows) {
    QList<QueueItem> items;
    for (int r : finishedRows) {
        // The slots of finished have run since the batch ended and may have changed the queue, so
        // a row that no longer exists is skipped.
        if (r >= 0 && r < model->rowCount()) {
            items.append(model->items()[r]);
        }
    }
    // The milliseconds in the name keep two batches that end within the same second from sharing a
    // summary.
    const QString summary =
        QDir(summaryFolder)
            .filePath(QStringLiteral("batch-%1.json")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    QString error;
    // The command runs only after its summary was written; error carries the text of whichever
    // step failed.
    if (!WhenDone::writeSummary(summary, counts, items, error) ||
        !WhenDone::runCommand(WhenDone::command(), counts, summary, error)) {
        emit message(QStringLiteral("The command for the batch's end did not run: %1").arg(error));
        return;
    }
    emit message(countsLine(counts) + QStringLiteral(" \u00b7 command started"));
}

} // namespace Orvanta

/*
 * Runs a queue of items on a background thread, one after another or in a thread pool, and reports
 * through signals. start prepares the state of the batch and launches the thread; runSequential or
 * runParallel then brings each item to finishItem, by way of runItem in this process or of
 * runThroughRunner. finishItem turns the outcome into signals and cleans up after a failure. The
 * gate is asked before an item starts, and the stop flag is also passed to the transcoder. Skipped
 * items enter none of the three counts.
 */
#include "engine/BatchProcessor.h"

#include "access/CoreHome.h"
#include "engine/BatchSchedule.h"
#include "engine/CompletionRecord.h"
#include "engine/CoreStart.h"
#include "engine/LogCapture.h"
#include "engine/Settings.h"
#include "pipeline/ItemTranscoder.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <exception>

namespace Orvanta {

// The home directory is looked up when the returned function runs, not when it is made.
FactoryBuilder coreFactoryBuilder() {
    return [] { return CoreAccess::createCoreFactory(CoreAccess::coreHomeDirectory()); };
}

BatchProcessor::BatchProcessor(std::shared_ptr<QuorvexPro::IClient> coreClient, QObject* parent,
                               FactoryBuilder factoryBuilder)
    : QObject(parent)
    , client(std::move(coreClient))
    , buildFactory(std::move(factoryBuilder)) {}

BatchOptions BatchOptions::fromSettings() {
    BatchOptions options;
    options.parallel = Settings::processingMode() != Settings::Sequential;
    options.threadCount = Settings::parallelThreadCount();
    options.skipCompleted = Settings::skipCompleted();
    options.isolated = Settings::isolateItems();
    return options;
}

void BatchProcessor::start(const QList<QueueItem>& items, const QString& defaultOutputDirectory) {
    start(items, defaultOutputDirectory, BatchOptions::fromSettings());
}

void BatchProcessor::start(const QList<QueueItem>& items, const QString& defaultOutputDirectory,
                           const BatchOptions& options) {
    // A call while a batch runs does nothing, and the running batch keeps its items and options.
    if (running.load()) {
        return;
    }
    stopRequested.store(false);
    gate.resume();
    running.store(true);
    skipCompleted = options.skipCompleted;
    const int itemsAtOnce = options.itemsAtOnce(int(items.size()));
    // A positive options.cores takes the place of the measured core count. A parallel batch also
    // stores a budget for each row later on.
    budget =
        ThreadBudget::forItemsAtOnce(itemsAtOnce, options.cores > 0 ? options.cores : ThreadBudget::cores());
    // running turns false shortly before the previous thread ends, so that thread can still be
    // joinable here. Assigning a new thread over a joinable one would terminate the process.
    if (batchThread.joinable()) {
        batchThread.join();
    }
    // Budgets and logs are kept by row, and the next batch uses the same row numbers, so those of
    // the last batch must go.
    itemBudgets.clear();
    {
        const std::lock_guard lock(itemLogsMutex);
        itemLogs.clear();
    }
    // Settled once for the whole batch: isolation takes precedence over itemRunner, and an empty
    // batchRunner means that the items are made in this process.
    batchRunner = itemRunner;
    if (options.isolated) {
        IsolatedItemRunner::Settings workers = isolation;
        if (workers.program.isEmpty()) {
            workers.program = IsolatedItemRunner::besideThisProgram();
        }
        batchRunner = IsolatedItemRunner(*this, std::move(workers));
    }
    // A joined std::thread, so that the thread has ended completely (Qt's per-thread data included) before
    // the processor goes, even when the process exits right after.
    batchThread = std::thread([this, items, defaultOutputDirectory, options] {
        // The thread works on its own copies of the items and options, because start returns to
        // its caller while the batch still needs them.
        const Counts counts = options.parallel
                                  ? runParallel(items, defaultOutputDirectory, options.threadCount)
                                  : runSequential(items, defaultOutputDirectory);
        // Set before the signal, so that a receiver of batchFinished already sees the batch as
        // ended.
        running.store(false);
        emit batchFinished(counts.succeeded, counts.failed, counts.notStarted);
    });
}

BatchProcessor::Counts BatchProcessor::runSequential(const QList<QueueItem>& items,
                                                     const QString& defaultOutputDirectory) {
    Counts counts;
    const auto stopped = [this] { return stopRequested.load(); };
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!gate.waitToStart(stopped)) {
            // Stopped at index 2 of 5 items, the remaining 3 count as not started.
            counts.notStarted += int(items.size() - i);
            break;
        }
        const QueueItem& item = items[i];
        emit itemStarted(item.number - 1);
        // Declared inside the loop, so that a lock taken by skipIfCompleted lasts until the item
        // is made and recorded, but not into the next item.
        ItemLock lock;
        if (skipIfCompleted(item, defaultOutputDirectory, std::nullopt, lock)) {
            continue;
        }
        const int result =
            batchRunner ? runThroughRunner(item, defaultOutputDirectory, item.number - 1, std::nullopt)
                        : runItem(item, defaultOutputDirectory, item.number - 1, nullptr, std::nullopt);
        (result == ItemSucceeded ? counts.succeeded : counts.failed) += 1;
    }
    return counts;
}

// Plans the items on this thread, makes a schedule, then hands the items to the pool. Each item
// has to release the finished semaphore once, whether it is made, skipped, failed or never
// started, because the wait at the end asks for one permit per item and would otherwise hang.
BatchProcessor::Counts BatchProcessor::runParallel(const QList<QueueItem>& items,
                                                   const QString& defaultOutputDirectory, int threadCount) {
    QThreadPool pool;
    pool.setMaxThreadCount(threadCount);
    QSemaphore finished(0);
    std::atomic<int> succeeded{0};
    std::atomic<int> failed{0};
    std::atomic<int> notStarted{0};
    const auto stopped = [this] { return stopRequested.load(); };
    for (const QueueItem& item : items) {
        emit itemStarted(item.number - 1);
    }

    // Plans first, all against one set of reserved paths, so that no two items of the batch share a file.
    QSet<QString> reserved;
    QSet<QString> clearedFolders;
    std::vector<std::optional<ItemOutputPlan>> plans(std::size_t(items.size()));
    std::vector<bool> skippedAhead(std::size_t(items.size()), false);
    // With skipCompleted an item is planned ahead only under its lock, held until its task ends: a plan's
    // names then never make another run that makes the same item take numbered names.
    std::vector<std::shared_ptr<ItemLock>> locks(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QueueItem& item = items[i];
        // An item without a scene or nodes gets no plan but still gets a task, where finishItem
        // begins with an empty plan.
        if (!item.scene || item.scene->nodes.empty()) {
            continue;
        }
        const QString directory =
            item.outputDirectory.isEmpty() ? defaultOutputDirectory : item.outputDirectory;
        // An item done already needs no names and no task.
        if (skipCompleted) {
            if (const QStringList done =
                    CompletionRecord::completedOutputs(directory, item.filePath, *item.scene);
                !done.isEmpty()) {
                skippedAhead[std::size_t(i)] = true;
                emit itemSkipped(item.number - 1, done);
                continue;
            }
            auto lock = std::make_shared<ItemLock>();
            // The stop callback answers true at once, so this only tries the lock; waiting here
            // would hold up the planning of all later items.
            if (lock->acquire(directory, item.filePath, *item.scene, [] { return true; }) ==
                ItemLock::Result::Stopped) {
                continue; // another run makes it now: its task waits, then plans if it must
            }
            locks[std::size_t(i)] = std::move(lock);
        }
        plans[std::size_t(i)] =
            ItemOutputPlan::make(item.filePath, item.scene, directory, reserved, &clearedFolders);
        if (plans[std::size_t(i)]->status.ok()) {
            emit itemOutputResolved(item.number - 1, plans[std::size_t(i)]->mainOutput());
        }
    }

    // Longest first, each item with threads by its share of the batch's work.
    const BatchSchedule schedule = BatchSchedule::make(
        BatchSchedule::probeDurations(items), BatchOptions{true, threadCount}.itemsAtOnce(int(items.size())),
        ThreadBudget::cores());
    // budgets follows the order of the queue, while schedule.order gives the turn in which items
    // start. All budgets are stored before the first task is started.
    for (qsizetype i = 0; i < items.size(); ++i) {
        itemBudgets.insert(items[i].number - 1, schedule.budgets[i]);
    }

    // A builder that throws must not end the batch thread, where an uncaught exception would
    // terminate the process. An item that gets no client fails by itself in its task.
    CoreAccess::ClientFactory factory;
    try {
        // Items run by a runner need no clients of this process.
        factory = buildFactory && !batchRunner ? buildFactory() : CoreAccess::ClientFactory();
    } catch (...) {
        factory = nullptr;
    }

    for (qsizetype i = 0; i < items.size(); ++i) {
        if (stopRequested.load()) {
            // Items never started leave nothing behind.
            for (qsizetype j = i; j < items.size(); ++j) {
                const auto k = std::size_t(schedule.order[j]);
                if (plans[k]) {
                    plans[k]->removePlaceholder();
                }
                notStarted += skippedAhead[k] ? 0 : 1;
            }
            // With 10 items and a stop seen at i = 4, the 6 items without a task are released here
            // together. The first 4 are released by their tasks or by the skip branch below.
            finished.release(int(items.size() - i));
            break;
        }
        const auto k = std::size_t(schedule.order[i]);
        if (skippedAhead[k]) {
            finished.release(1);
            continue;
        }
        const QueueItem item = items[qsizetype(k)];
        const std::optional<ItemOutputPlan> plan = plans[k];
        // Moved out of the list so that the lock goes when the task does, and not at the end of
        // the batch.
        const std::shared_ptr<ItemLock> heldLock = std::move(locks[k]);
        // The task refers to locals of this function, among them the factory, the counters and the
        // semaphore. They must outlive it, which the waitForDone at the end ensures.
        pool.start([this, item, plan, heldLock, defaultOutputDirectory, &factory, &succeeded, &failed,
                    &notStarted, &finished, &stopped] {
            const int row = item.number - 1;
            if (!gate.waitToStart(stopped)) {
                if (plan) {
                    plan->removePlaceholder();
                }
                ++notStarted;
                finished.release(1);
                return;
            }
            ItemLock lock;
            // An item whose lock was taken during planning goes straight on. The others are looked
            // up again here, where waiting for another run holds up only this pool thread.
            if (!(heldLock && heldLock->held()) &&
                skipIfCompleted(item, defaultOutputDirectory, plan, lock)) {
                finished.release(1);
                return;
            }
            if (batchRunner) {
                ++(runThroughRunner(item, defaultOutputDirectory, row, plan) == ItemSucceeded ? succeeded
                                                                                              : failed);
                finished.release(1);
                return;
            }
            std::shared_ptr<QuorvexPro::IClient> itemClient = startItemClient(factory, itemClientLogger(row));
            if (itemClient) {
                const int result = runItem(item, defaultOutputDirectory, row, itemClient, plan);
                ++(result == ItemSucceeded ? succeeded : failed);
            } else {
                if (plan) {
                    plan->removePlaceholder();
                }
                // The empty path takes back the output path that planning may have announced for
                // this row.
                emit itemOutputResolved(row, QString());
                emit itemFailed(row, QStringLiteral("Failed to create encoding client"));
                ++failed;
            }
            finished.release(1);
            itemClient.reset();
        });
    }
    finished.acquire(int(items.size()));
    // A task releases its permit shortly before it ends, so the pool is waited for as well. Only
    // then has each task let go of its client and the factory can be dropped.
    pool.waitForDone();
    factory = nullptr;
    return {succeeded.load(), failed.load(), notStarted.load()};
}

BatchProcessor::~BatchProcessor() {
    stop();
    // The batch thread uses members of this object, so it has to end first. Destroying a joinable
    // std::thread would also terminate the process.
    if (batchThread.joinable()) {
        batchThread.join();
    }
}

int BatchProcessor::runItem(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                            std::shared_ptr<QuorvexPro::IClient> itemClient,
                            std::optional<ItemOutputPlan> plan) {
    // Without a client of its own, as in a sequential batch, the item uses the shared one.
    QuorvexPro::IClient& core = itemClient ? *itemClient : *client;
    return finishItem(
        item, defaultOutputDirectory, row, std::move(plan),
        [&](ItemOutputPlan& itemPlan) {
            return transcode(item, defaultOutputDirectory, row, core, itemPlan);
        },
        true);
}

int BatchProcessor::runThroughRunner(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                                     std::optional<ItemOutputPlan> plan) {
    // Unlike runItem, this passes false for record, so finishItem notes no completion for an item
    // made by a runner.
    const ItemEvents events = eventsFor(row);
    return finishItem(
        item, defaultOutputDirectory, row, std::move(plan),
        [&](ItemOutputPlan& itemPlan) {
            return batchRunner(item, defaultOutputDirectory, row, itemPlan, events);
        },
        false);
}

// Runs make on a copy of the plan, which make may fill in. itemOutputFiles is sent either way; a
// failure then sends an empty output path and itemFailed, a success sends full progress, the files
// and itemCompleted. An exception from make counts as a failure of this item, so the rest of the
// batch goes on.
int BatchProcessor::finishItem(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                               std::optional<ItemOutputPlan> plan,
                               const std::function<Status(ItemOutputPlan&)>& make, bool record) {
    emit itemEncodingStarted(row);
    ItemOutputPlan itemPlan = plan.value_or(ItemOutputPlan{});
    QString error;
    ItemResult result = ItemFailed;
    try {
        const Status status = make(itemPlan);
        error = status.text();
        result = status.ok() ? ItemSucceeded : ItemFailed;
    } catch (const std::exception& e) {
        error = QStringLiteral("Unexpected error: %1").arg(QString::fromLocal8Bit(e.what()));
        result = ItemFailed;
    } catch (...) {
        error = QStringLiteral("Unexpected error");
        result = ItemFailed;
    }
    emit itemOutputFiles(row, itemPlan.files);
    if (result != ItemSucceeded) {
        // Only what this item created goes: its placeholders and partial files. The names of a plan may be
        // another process's files by now, and files of the same name are the user's.
        itemPlan.removePlaceholder();
        emit itemOutputResolved(row, QString());
        emit itemFailed(row, error.isEmpty() ? QStringLiteral("Encoding failed") : error);
        return ItemFailed;
    }
    itemPlan.releaseClaims();
    if (record) {
        noteCompleted(item, defaultOutputDirectory, itemPlan);
    }
    emit itemProgress(row, 100.0);
    emit itemFilesWritten(row, itemPlan.files);
    emit itemCompleted(row, itemPlan.mainOutput());
    return ItemSucceeded;
}

// Looks for finished outputs twice, because another run may complete the item while this one waits
// for the lock. True means the item was reported as skipped and its placeholder removed. On false
// the caller keeps the lock object, so a lock obtained here covers the making of the item.
bool BatchProcessor::skipIfCompleted(const QueueItem& item, const QString& defaultOutputDirectory,
                                     const std::optional<ItemOutputPlan>& plan, ItemLock& lock) {
    if (!skipCompleted || !item.scene) {
        return false;
    }
    const QString directory = item.outputDirectory.isEmpty() ? defaultOutputDirectory : item.outputDirectory;
    QStringList done = CompletionRecord::completedOutputs(directory, item.filePath, *item.scene);
    if (done.isEmpty()) {
        lock.acquire(directory, item.filePath, *item.scene, [this] { return stopRequested.load(); });
        done = CompletionRecord::completedOutputs(directory, item.filePath, *item.scene);
    }
    if (done.isEmpty()) {
        return false;
    }
    if (plan) {
        plan->removePlaceholder();
    }
    emit itemSkipped(item.number - 1, done);
    return true;
}

void BatchProcessor::noteCompleted(const QueueItem& item, const QString& defaultOutputDirectory,
                                   const ItemOutputPlan& plan) {
    // Outputs named by scripts are not known here: such an item is never proven done.
    if (!item.scene || plan.scriptedOutputs > 0 || plan.files.isEmpty()) {
        return;
    }
    const QString directory = item.outputDirectory.isEmpty() ? defaultOutputDirectory : item.outputDirectory;
    // A completion that cannot be recorded is only reported as a message; the item still counts as
    // succeeded.
    if (const Status noted = CompletionRecord::note(directory, item.filePath, *item.scene, plan.files);
        !noted.ok()) {
        emit itemMessage(item.number - 1, noted.text());
    }
}

Status BatchProcessor::transcode(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                                 QuorvexPro::IClient& core, ItemOutputPlan& plan) {
    // Declared before the transcoder, so that its contexts are freed before the scope forgets them.
    const LogCapture::ItemScope logScope(itemLogFor(row), &core == client.get());
    ItemTranscoder transcoder(item, core, threadBudget(row), eventsFor(row),
                              [this] { return stopRequested.load(); });
    return transcoder.run(defaultOutputDirectory, plan);
}

// The callbacks hold this and the row, so they must not be called after the processor is gone.
// Their signals are emitted on whichever thread calls them.
ItemEvents BatchProcessor::eventsFor(int row) {
    ItemEvents events;
    events.outputResolved = [this, row](const QString& outputPath) {
        emit itemOutputResolved(row, outputPath);
    };
    events.progress = [this, row](double percent) { emit itemProgress(row, percent); };
    events.throughput = [this, row](qint64 frames, double mediaSeconds, double durationSeconds) {
        emit itemThroughput(row, frames, mediaSeconds, durationSeconds);
    };
    events.message = [this, row](const QString& text) { emit itemMessage(row, text); };
    events.log = [this, row](const QString& line) { emit itemLog(row, line); };
    return events;
}

// Made on the first request and then shared, so that the client's logger and transcode add to one
// log per row. The mutex is needed because pool tasks ask for their logs at the same time.
std::shared_ptr<ItemLog> BatchProcessor::itemLogFor(int row) {
    const std::lock_guard lock(itemLogsMutex);
    std::shared_ptr<ItemLog>& log = itemLogs[row];
    if (!log) {
        log = std::make_shared<ItemLog>(eventsFor(row).log);
    }
    return log;
}

QuorvexPro::LogCallback BatchProcessor::itemClientLogger(int row) {
    // The captured pointer keeps the log alive even after itemLogs is cleared. The line is added
    // to the log before it is moved on to base, as its content cannot be relied on after the move.
    return [base = itemClientLog, log = itemLogFor(row)](std::string line) {
        log->add(QStringLiteral("Core: ") + QString::fromStdString(line));
        if (base) {
            base(std::move(line));
        }
    };
}

} // namespace Orvanta

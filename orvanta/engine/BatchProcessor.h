#pragma once

#include "QuorvexPro/IClient.h"
#include "access/CoreLoader.h"
#include "engine/IsolatedItemRunner.h"
#include "engine/ItemLock.h"
#include "engine/ItemLog.h"
#include "engine/ItemOutputPlan.h"
#include "engine/ItemResult.h"
#include "engine/PauseGate.h"
#include "engine/QueueItem.h"
#include "engine/ThreadBudget.h"
#include "engine/pipeline/ItemEvents.h"
#include "engine/pipeline/Status.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QThread;

namespace Orvanta {

// How one batch runs its items; start() takes it from the settings unless it is given.
struct BatchOptions {
    bool parallel = false;
    int threadCount = 2;
    // Items that the completion record proves done are skipped (CompletionRecord::completedOutputs), and an
    // item that another run is making is waited for instead of made twice.
    bool skipCompleted = false;
    // The CPUs the batch may use; 0 for all of the machine's (ThreadBudget::cores()).
    int cores = 0;
    // Each item runs in a worker process of its own (IsolatedItemRunner, set up by setIsolation()), so that a
    // core that crashes or hangs fails that item only.
    bool isolated = false;

    // The window's settings: how batches run that start() starts without options.
    static BatchOptions fromSettings();

    // How many items really run at once in a batch of itemCount items.
    int itemsAtOnce(int itemCount) const {
        return parallel ? std::max(1, std::min(threadCount, itemCount)) : 1;
    }
};

// Runs one item in place of the processor's clients: the item, the default output directory, the row, the
// plan (made ahead in parallel batches, else not made yet; the runner leaves in it every file the item named)
// and the events it tells its way through, as an item of this process does. The processor reports the item's
// end.
using ItemRunner =
    std::function<Status(const QueueItem&, const QString&, int, ItemOutputPlan&, const ItemEvents&)>;

// Builds the factory that gives parallel items their own clients; may throw.
using FactoryBuilder = std::function<CoreAccess::ClientFactory()>;
FactoryBuilder coreFactoryBuilder();

// Runs queue items through the core off the GUI thread and reports each item's road by signals.
class BatchProcessor : public QObject {
    Q_OBJECT

public:
    BatchProcessor(std::shared_ptr<QuorvexPro::IClient> client, QObject* parent = nullptr,
                   FactoryBuilder factoryBuilder = coreFactoryBuilder());
    ~BatchProcessor() override;

    // Runs the items on a thread of the batch's own; does nothing while a batch runs. An item's own output
    // directory wins over the default.
    void start(const QList<QueueItem>& items, const QString& defaultOutputDirectory);
    void start(const QList<QueueItem>& items, const QString& defaultOutputDirectory,
               const BatchOptions& options);

    // Items of later batches run through runner instead of a core client of this process; an isolated batch
    // runs its items through an IsolatedItemRunner instead.
    void setItemRunner(ItemRunner runner) { itemRunner = std::move(runner); }
    // The workers of later isolated batches. Set before start().
    void setIsolation(IsolatedItemRunner::Settings settings) { isolation = std::move(settings); }

    void stop() {
        stopRequested.store(true);
        gate.wake();
    }
    // While paused, running items go on and no new item starts until resume(); a stop ends the wait.
    void pause() { gate.pause(); }
    void resume() { gate.resume(); }
    bool isPaused() const { return gate.isPaused(); }
    // Where the clients of parallel items log; by default their lines are discarded. Set before start().
    void setItemClientLog(QuorvexPro::LogCallback logger) { itemClientLog = std::move(logger); }
    bool isRunning() const { return running.load(); }
    bool isStopRequested() const { return stopRequested.load(); }
    // The threads each item of the current batch may use; start() sets it from the items running at once.
    const ThreadBudget& threadBudget() const { return budget; }
    // The threads of one row of the current batch: its share of a parallel batch's work, else threadBudget().
    ThreadBudget threadBudget(int row) const { return itemBudgets.value(row, budget); }
    // For an item run outside start(), as in a worker process: the budget its batch gave it.
    void setThreadBudget(const ThreadBudget& itemBudget) { budget = itemBudget; }

    // One item on the calling thread: 0 success, 1 failure. An empty client means the processor's own; no
    // plan means the item plans its outputs itself.
    int runItem(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                std::shared_ptr<QuorvexPro::IClient> client, std::optional<ItemOutputPlan> plan);

    // The events of one row, each turned into its signal.
    ItemEvents eventsFor(int row);

signals:
    void itemStarted(int row);
    // An item that the completion record proves done, with the outputs it names; it counts neither as
    // succeeded nor as failed.
    void itemSkipped(int row, const QStringList& outputs);
    void itemEncodingStarted(int row);
    void itemOutputResolved(int row, const QString& outputPath);
    void itemProgress(int row, double percent);
    // A few times a second while an item encodes: frames written, media seconds done, the input's duration
    // (0 when unknown).
    void itemThroughput(int row, qint64 frames, double mediaSeconds, double durationSeconds);
    // Every file a finished item wrote, just before itemCompleted.
    void itemFilesWritten(int row, const QStringList& files);
    void itemCompleted(int row, const QString& outputPath);
    void itemFailed(int row, const QString& error);
    // Every file the item's plan named, sent just before itemCompleted or itemFailed (removed ones included).
    void itemOutputFiles(int row, const QStringList& files);
    // Something a user should know about an item that did not make it fail.
    void itemMessage(int row, const QString& text);
    // A line of the core's or FFmpeg's log that the item caused (ItemEvents::log); emitted from any thread.
    void itemLog(int row, const QString& line);
    // The items that ran, by result, and those a stop kept from starting.
    void batchFinished(int successCount, int failCount, int notStartedCount);

private:
    struct Counts {
        int succeeded = 0;
        int failed = 0;
        int notStarted = 0;
    };
    Counts runSequential(const QList<QueueItem>& items, const QString& defaultOutputDirectory);
    Counts runParallel(const QList<QueueItem>& items, const QString& defaultOutputDirectory, int threadCount);
    // With skipCompleted: takes the item's lock, waiting for another run that makes the item, and tells
    // whether the item is done now (then it is reported skipped and its plan given back).
    bool skipIfCompleted(const QueueItem& item, const QString& defaultOutputDirectory,
                         const std::optional<ItemOutputPlan>& plan, ItemLock& lock);
    // Runs one item through make (a transcoder here or the item runner) and reports its end. The record of a
    // completed item is noted only when record is set: a runner's item notes it where it was made.
    int finishItem(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                   std::optional<ItemOutputPlan> plan, const std::function<Status(ItemOutputPlan&)>& make,
                   bool record);
    Status transcode(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                     QuorvexPro::IClient& core, ItemOutputPlan& plan);
    int runThroughRunner(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                         std::optional<ItemOutputPlan> plan);
    void noteCompleted(const QueueItem& item, const QString& defaultOutputDirectory,
                       const ItemOutputPlan& plan);
    // The row's log in the current batch, shared by its client's callback and its FFmpeg lines.
    std::shared_ptr<ItemLog> itemLogFor(int row);
    // itemClientLog, and the row's log too.
    QuorvexPro::LogCallback itemClientLogger(int row);

    std::shared_ptr<QuorvexPro::IClient> client;
    std::atomic<bool> stopRequested{false};
    bool skipCompleted = false;
    std::atomic<bool> running{false};
    PauseGate gate;
    std::thread batchThread;
    FactoryBuilder buildFactory;
    ItemRunner itemRunner;
    IsolatedItemRunner::Settings isolation;
    // What runs the items of the current batch instead of this process's clients: none, itemRunner or the
    // isolated runner. Set before the batch's thread starts.
    ItemRunner batchRunner;
    ThreadBudget budget = ThreadBudget::forItemsAtOnce(1, ThreadBudget::cores());
    // A parallel batch's budget of each row, by its share of the work; rows without one take budget. Written
    // before the batch's items start, only read while they run.
    QHash<int, ThreadBudget> itemBudgets;
    QuorvexPro::LogCallback itemClientLog;
    std::mutex itemLogsMutex;
    QHash<int, std::shared_ptr<ItemLog>> itemLogs; // guarded by itemLogsMutex
};

} // namespace Orvanta

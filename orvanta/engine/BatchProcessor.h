#pragma once

#include "QuorvexPro/IClient.h"
#include "engine/ItemOutputPlan.h"
#include "engine/QueueItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QThread;

namespace Orvanta {

enum ItemResult : int { ItemSucceeded = 0, ItemFailed = 1 };

// Runs queue items through the core off the GUI thread and reports each item's road by signals.
class BatchProcessor : public QObject {
    Q_OBJECT

public:
    BatchProcessor(std::shared_ptr<QuorvexPro::IClient> client, QObject* parent = nullptr);
    ~BatchProcessor() override;

    void stop() { stopRequested.store(true); }
    bool isRunning() const { return running.load(); }
    bool isStopRequested() const { return stopRequested.load(); }

    // One item on the calling thread: 0 success, 1 failure. An empty client means the processor's own; no plan
    // means the item plans its outputs itself.
    int runItem(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                std::shared_ptr<QuorvexPro::IClient> client, std::optional<ItemOutputPlan> plan);

    ItemResult transcodeItem(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                             QuorvexPro::IClient& client, ItemOutputPlan& plan, bool& outputsStarted, QString& error);

signals:
    void itemStarted(int row);
    void itemEncodingStarted(int row);
    void itemOutputResolved(int row, const QString& outputPath);
    void itemProgress(int row, double percent);
    void itemCompleted(int row, const QString& outputPath);
    void itemFailed(int row, const QString& error);
    void batchFinished(int successCount, int failCount);

private:
    std::shared_ptr<QuorvexPro::IClient> client;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> running{false};
    QThread* batchThread = nullptr;
};

} // namespace Orvanta

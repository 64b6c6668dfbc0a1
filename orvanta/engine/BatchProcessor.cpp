#include "engine/BatchProcessor.h"

#include "engine/ItemTranscoder.h"

#include <QFile>
#include <QThread>

#include <exception>

namespace Orvanta {

BatchProcessor::BatchProcessor(std::shared_ptr<QuorvexPro::IClient> coreClient, QObject* parent)
    : QObject(parent)
    , client(std::move(coreClient)) {}

BatchProcessor::~BatchProcessor() {
    stopRequested.store(true);
    if (batchThread) {
        batchThread->quit();
        batchThread->wait();
        delete batchThread;
    }
}

int BatchProcessor::runItem(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                            std::shared_ptr<QuorvexPro::IClient> itemClient, std::optional<ItemOutputPlan> plan) {
    emit itemEncodingStarted(row);
    QuorvexPro::IClient& core = itemClient ? *itemClient : *client;
    ItemOutputPlan itemPlan = plan.value_or(ItemOutputPlan{});
    bool outputsStarted = false;
    QString error;
    ItemResult result = ItemFailed;
    try {
        result = transcodeItem(item, defaultOutputDirectory, row, core, itemPlan, outputsStarted, error);
    } catch (const std::exception& e) {
        error = QStringLiteral("Unexpected error: %1").arg(QString::fromLocal8Bit(e.what()));
        result = ItemFailed;
    } catch (...) {
        error = QStringLiteral("Unexpected error");
        result = ItemFailed;
    }
    if (result != ItemSucceeded) {
        if (outputsStarted) {
            for (const QString& file : itemPlan.files) {
                QFile::remove(file);
            }
        } else {
            itemPlan.removePlaceholder();
        }
        emit itemOutputResolved(row, QString());
        emit itemFailed(row, error.isEmpty() ? QStringLiteral("Encoding failed") : error);
        return ItemFailed;
    }
    emit itemProgress(row, 100.0);
    emit itemCompleted(row, itemPlan.mainOutput());
    return ItemSucceeded;
}

ItemResult BatchProcessor::transcodeItem(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                                         QuorvexPro::IClient& core, ItemOutputPlan& plan, bool& outputsStarted,
                                         QString& error) {
    ItemTranscoder transcoder(*this, item, row, core, [this] { return stopRequested.load(); });
    return transcoder.run(defaultOutputDirectory, plan, outputsStarted, error);
}

} // namespace Orvanta

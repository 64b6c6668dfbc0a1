#pragma once

#include "engine/BatchProcessor.h"

#include <QCoreApplication>
#include <QString>

namespace Orvanta::Cli {

// orvanta-cli --isolate: runs each item in a worker process of its own (orvanta-cli started again for that
// one item), so that a core that crashes or hangs inside a call fails that item only and the batch goes on.
class IsolatedItemRunner {
public:
    struct Settings {
        int noProgressSeconds = 300;
        QString scenesFile; // where the scenes come from instead of the core's store (empty: the core's)
        QString logFile;    // the log the workers append to as well (empty: each makes its own when needed)
        bool verbose = false;
        // The worker program: this one, named once on the main thread, since Qt's applicationFilePath()
        // caches its answer without a lock and the items of a parallel batch start at once.
        QString program = QCoreApplication::applicationFilePath();
    };

    IsolatedItemRunner(Orvanta::BatchProcessor& processor, Settings settings);

    // Runs one item in a worker and tells what the worker tells through events; the processor reports the
    // item's end. On success plan names every file the worker wrote.
    Orvanta::Status operator()(const Orvanta::QueueItem& item, const QString& defaultOutputDirectory, int row,
                               Orvanta::ItemOutputPlan& plan, const Orvanta::ItemEvents& events) const;

private:
    Orvanta::BatchProcessor* processor;
    Settings settings;
};

} // namespace Orvanta::Cli

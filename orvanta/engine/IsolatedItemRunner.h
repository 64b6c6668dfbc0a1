#pragma once

#include "engine/ItemOutputPlan.h"
#include "engine/QueueItem.h"
#include "engine/pipeline/ItemEvents.h"
#include "engine/pipeline/Status.h"

#include <QString>

namespace Orvanta {

class BatchProcessor;

// Runs each item of an isolated batch (BatchOptions::isolated) in a worker process of its own: orvanta-cli in
// its worker mode, started for that one item. A core that crashes or hangs inside a call then fails that item
// only, and the batch (and the window) go on. Called on the item's thread, one call per item.
class IsolatedItemRunner {
public:
    struct Settings {
        int noProgressSeconds = 300;
        QString logFile; // the log the workers append to as well (empty: each makes its own when needed)
        bool verbose = false;
        // The worker program. Empty: besideThisProgram(), named by BatchProcessor::start() on the thread
        // that starts the batch, since Qt's applicationDirPath() caches its answer without a lock.
        QString program;
    };

    // orvanta-cli in the folder of the running program: the build tree and the installed package put the
    // window and the command line side by side.
    static QString besideThisProgram();

    IsolatedItemRunner(BatchProcessor& processor, Settings settings);

    // Runs one item in a worker and tells what the worker tells through events; the processor reports the
    // item's end. On success plan names every file the worker wrote.
    Status operator()(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                      ItemOutputPlan& plan, const ItemEvents& events) const;

private:
    // Without a worker there is no run: the item fails naming the missing file, never falls back in process.
    QString missingProgram() const;

    BatchProcessor* processor;
    Settings settings;
};

} // namespace Orvanta

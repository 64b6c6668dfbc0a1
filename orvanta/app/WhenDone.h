#pragma once

#include "engine/QueueItem.h"

#include <QList>
#include <QString>

namespace Orvanta {

// What the window does when a batch ends, kept in the program's settings store. A command the user set runs
// as the user, never through a shell, with the batch's counts in its environment (ORVANTA_SUCCEEDED,
// ORVANTA_FAILED, ORVANTA_NOT_STARTED, ORVANTA_STOPPED, ORVANTA_SUMMARY) and the path of the batch's JSON
// summary as its last argument.
class WhenDone {
public:
    enum Action { Nothing = 0, Notify = 1, Quit = 2, RunCommand = 3 };
    struct Counts {
        int succeeded = 0;
        int failed = 0;
        int notStarted = 0;
        bool stopped = false;
    };

    static Action action();
    static void setAction(Action action);
    static QString command();
    static void setCommand(const QString& command);

    // {"succeeded", "failed", "notStarted", "stopped", "items": [{"input", "scene", "status", "error",
    // "outputs"}]} for the batch's items, written to path; false with error set when it cannot be written.
    static bool writeSummary(const QString& path, const Counts& counts, const QList<QueueItem>& items,
                             QString& error);
    // Starts the command detached; false with error set when it is empty or cannot start.
    static bool runCommand(const QString& command, const Counts& counts, const QString& summaryPath,
                           QString& error);
};

} // namespace Orvanta

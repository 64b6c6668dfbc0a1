// orvanta-cli: Orvanta's engine without the window, for scripts and render farms.
#include "BatchReporter.h"
#include "CliLog.h"
#include "CommandLine.h"
#include "ItemWorker.h"
#include "QueueInput.h"
#include "SignalStop.h"
#include "TaskCores.h"

#include "access/CoreHome.h"
#include "access/SystemEnvironmentStore.h"
#include "engine/BatchProcessor.h"
#include "engine/CompletionRecord.h"
#include "engine/CoreStart.h"
#include "engine/LogFolder.h"
#include "engine/NativeFileName.h"
#include "engine/NativePath.h"
#include "engine/Settings.h"
#include "engine/ThreadBudget.h"
#include "engine/WorkerProtocol.h"
#include "scene/OutputFiles.h"
#include "scene/SceneFile.h"
#include "scene/SceneNodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

extern "C" {
#include <libavutil/avutil.h>
}

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace Orvanta::Cli {
namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitItemsFailed = 1;
// Also returned when the core does not start, the log cannot be opened or the output folder cannot
// be made: nothing has run yet.
constexpr int ExitUsage = 2;
constexpr int ExitSignalBase = 128; // as shells report a process ended by a signal: 130 SIGINT, 143 SIGTERM
constexpr int OutputWatchMs = 100;

// Flushes after every line, so that a reader at the other end of a pipe gets it at once and not
// when a buffer fills.
void printLine(FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", Orvanta::displayFileName(text).toLocal8Bit().constData());
    std::fflush(stream);
}

// Ctrl+C stops the batch the way Orvanta's Stop does; the batch then ends by itself. A second SIGINT or
// SIGTERM during that stop ends the process at once (SignalStop).
std::atomic<Orvanta::BatchProcessor*> interruptTarget{nullptr};
// The first signal that asked for a stop, or 0. It is never overwritten, since main() derives the
// exit code from it.
std::atomic<int> interruptSignal{0};

// Runs as a signal handler and also as a plain call from main()'s output watch. It touches only
// atomics, the processor's stop() and SignalStop::forceExit(); anything added here must be
// async-signal-safe too.
void onInterrupt(int signal) {
    int none = 0;
    // The exchange succeeds only while interruptSignal is 0. SIGINT twice: the first stores 2 and
    // goes on to stop(), the second finds 2 and forces the exit. A later SIGHUP or SIGPIPE does
    // not force anything; it falls through and asks for the same stop again.
    if (!interruptSignal.compare_exchange_strong(none, signal) && (signal == SIGINT || signal == SIGTERM)) {
        SignalStop::forceExit(signal);
        return;
    }
    if (Orvanta::BatchProcessor* processor = interruptTarget.load()) {
        processor->stop();
    }
}

void catchSignal(int signal) {
    struct sigaction action {};
    // The flags stay 0: the handler remains installed after the first signal, which the second one
    // relies on.
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// True once nobody reads standard output any more: the pipe's reader closed it, or the terminal hung up. A
// full pipe or a slow reader is no reason to stop.
bool outputClosed() {
    // No events are asked for, because poll() reports POLLERR and POLLHUP anyway; asking for
    // POLLOUT would make it return for a merely writable pipe. The timeout of 0 keeps the event
    // loop from waiting here.
    pollfd output{STDOUT_FILENO, 0, 0};
    return ::poll(&output, 1, 0) > 0 && (output.revents & (POLLERR | POLLHUP));
}

int failStart(const QString& text) {
    printLine(stderr, text);
    printLine(stderr, QStringLiteral("The logs are in %1").arg(Orvanta::logFolder()));
    return ExitUsage;
}

// Every entry is dereferenced, so scenes must hold no null pointers. Plain output is one name per
// line, JSON is one array on a single line.
void printScenes(const QuorvexPro::SceneList& scenes, bool json) {
    if (!json) {
        for (const auto& scene : scenes) {
            printLine(stdout, QString::fromStdString(scene->name));
        }
        return;
    }
    QJsonArray list;
    for (const auto& scene : scenes) {
        // One extension per output node, so a scene with two outputs of the same type lists it
        // twice.
        QJsonArray extensions;
        for (const auto* output : SceneNodes::nodesOfType(*scene, SceneNodes::Output)) {
            extensions.append(QString::fromStdString(SceneNodes::outputExtension(*output)));
        }
        list.append(QJsonObject{{"name", QString::fromStdString(scene->name)},
                                {"video", !SceneNodes::nodesOfType(*scene, SceneNodes::VideoEncoder).empty()},
                                {"audio", !SceneNodes::nodesOfType(*scene, SceneNodes::AudioEncoder).empty()},
                                {"extensions", extensions}});
    }
    printLine(stdout, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

// --dry-run: each input with its scene and the names it would get now, and nothing written. 1 when an item
// could not be named, as its run would fail.
int printPlan(const QList<Orvanta::QueueItem>& items, bool skipExisting) {
    // Shared by all items: nothing is written in a dry run, so the disk cannot show which names
    // earlier items of this plan have taken.
    QSet<QString> reserved;
    int result = ExitSuccess;
    for (const Orvanta::QueueItem& item : items) {
        const QString head = QStringLiteral("%1 [%2]").arg(item.filePath, item.sceneName);
        if (!item.scene) {
            printLine(stderr, head + QStringLiteral(": there is no such scene"));
            result = ExitItemsFailed;
            continue;
        }
        // The completion record is asked only when existing outputs are to be skipped; otherwise
        // the list is empty and the item is planned as usual. A skipped item leaves the result
        // alone.
        if (const QStringList done = skipExisting ? Orvanta::CompletionRecord::completedOutputs(
                                                        item.outputDirectory, item.filePath, *item.scene)
                                                  : QStringList();
            !done.isEmpty()) {
            printLine(stdout, head + QStringLiteral(": skipped, made already as ") + done.join(", "));
            continue;
        }
        const Orvanta::ItemOutputPlan plan = Orvanta::ItemOutputPlan::make(
            item.filePath, item.scene, item.outputDirectory, reserved, nullptr, false);
        // A failed item is reported on standard error and the rest are still planned, so one run
        // shows all problems.
        if (!plan.status.ok()) {
            printLine(stderr, head + QStringLiteral(": ") + plan.status.text());
            result = ExitItemsFailed;
            continue;
        }
        QString line = head + QStringLiteral(" -> ") + plan.files.join(QStringLiteral(", "));
        // Names that scripts choose are not known before the run, so only their number can be
        // told.
        if (plan.scriptedOutputs > 0) {
            line += QStringLiteral(" (and %1 named by scripts as it runs)").arg(plan.scriptedOutputs);
        }
        printLine(stdout, line);
    }
    return result;
}

// itemCount: the items that will run.
Orvanta::BatchOptions batchOptions(const CommandLine& command, int itemCount) {
    // A farm task's share of the node, not the whole node.
    const int cores = taskCores();
    // A number given on the command line beats everything else: 1 gives a sequential batch, 4
    // gives a parallel one with four items at once.
    if (command.parallel) {
        return {*command.parallel > 1, *command.parallel, command.skipExisting, cores, command.isolate};
    }
    // The window's saved settings count only when asked for, and an explicit request for the
    // automatic choice overrides them.
    if (command.useAppSettings && !command.parallelAuto) {
        return {Orvanta::Settings::processingMode() != Orvanta::Settings::Sequential,
                Orvanta::Settings::parallelThreadCount(), command.skipExisting, cores, command.isolate};
    }
    // The default: derived from the number of items and from this task's cores, so a small share
    // of a node also lowers the items run at once.
    const int automatic = Orvanta::ThreadBudget::automaticItemsAtOnce(itemCount, cores);
    return {automatic > 1, automatic, command.skipExisting, cores, command.isolate};
}

} // namespace

} // namespace Orvanta::Cli

int main(int argc, char** argv) {
    using namespace Orvanta::Cli;
    // Created before the worker branch, so a worker process has an application object and the same
    // names as its parent.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QRVX"));
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
    // Worker mode needs this argument alone and skips the command line: its job comes on standard
    // input, and ItemWorker::run() sets up its own log and core.
    if (argc == 2 && std::strcmp(argv[1], Orvanta::WorkerProtocol::WorkerArgument) == 0) {
        return ItemWorker::run();
    }

    // Arguments as the platform gave them, so that file names that are no UTF-8 still open.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(Orvanta::fileNameFromNative(QByteArray(argv[i])));
    }
    CommandLine command;
    // Tests whether parse() returned a code, not its value, so a code of 0 ends the program here
    // as well.
    if (const auto exitCode = command.parse(app, arguments)) {
        return *exitCode;
    }
    CliLog& log = CliLog::instance();
    log.setVerbose(command.verbose);
    log.setLogFolder(Orvanta::logFolder());
    log.captureFFmpeg();
    // A dry run writes no log of its own.
    if (!command.logFile.isEmpty() && !command.dryRun) {
        QString error;
        if (!log.openFile(command.logFile, error)) {
            printLine(stderr, error);
            return ExitUsage;
        }
    }
    // The core's own lines go to a file asked for, or to the terminal with --verbose; its own log has them
    // anyway.
    const bool forwardCore = !command.logFile.isEmpty() || command.verbose;
    // An empty callback when nothing is to be forwarded. The same callback serves the core started
    // here and, through setItemClientLog(), the clients of the items.
    QuorvexPro::LogCallback coreLog = forwardCore ? log.coreCallback() : QuorvexPro::LogCallback();

    // Needed even when the scenes come from a file, since the batch runs on this client.
    Orvanta::StartedCore core = Orvanta::startCore(CoreAccess::systemEnvironmentStore(), coreLog);
    if (!core.ok()) {
        return failStart(core.status.text());
    }
    QuorvexPro::SceneList scenes;
    if (!command.scenesFile.isEmpty()) {
        auto parsed = SceneFile::read(Orvanta::nativeFileName(command.scenesFile).toStdString());
        if (!parsed.error.empty()) {
            printLine(stderr,
                      QStringLiteral("Cannot read the scenes: %1").arg(QString::fromStdString(parsed.error)));
            return ExitUsage;
        }
        scenes = std::move(parsed.scenes);
    } else {
        const auto store = core.client->sceneStore();
        // loadScenes() reports success as 0. A core without a store is treated like one that fails
        // to list.
        if (!store || store->loadScenes(scenes) != 0) {
            return failStart(QStringLiteral("The core cannot list its scenes; its log says why."));
        }
        // The loops below read candidate->name without a check, so null entries have to go first.
        if (std::erase(scenes, nullptr) > 0) {
            printLine(stderr, QStringLiteral("The core listed an empty scene entry; it is left out."));
        }
    }
    // Ends before any input is read or the output folder is made.
    if (command.listScenes) {
        printScenes(scenes, command.json);
        return ExitSuccess;
    }
    QList<Orvanta::QueueItem> queued;
    if (!command.queueFile.isEmpty()) {
        QString error;
        if (!QueueInput::read(command.queueFile, queued, error)) {
            printLine(stderr, QStringLiteral("Cannot read the queue: %1").arg(error));
            return ExitUsage;
        }
        // The item loop below pairs command.files[row] with queued[row], so the queue's paths must
        // be the only entries and stay in this order.
        for (const Orvanta::QueueItem& entry : std::as_const(queued)) {
            command.files.append(entry.filePath);
        }
    }
    std::shared_ptr<QuorvexPro::SceneInfo> scene;
    // Without a break, the last of several scenes with the same name wins, as in
    // QueueInput::bind().
    for (const auto& candidate : scenes) {
        if (QString::fromStdString(candidate->name) == command.sceneName) {
            scene = candidate;
        }
    }
    // With a queue file no common scene is needed, as each entry brings its own.
    if (!scene && queued.isEmpty() && command.queueFile.isEmpty()) {
        printLine(stderr, QStringLiteral("There is no scene \"%1\". --list-scenes shows the scenes.")
                              .arg(command.sceneName));
        return ExitUsage;
    }
    // Made absolute once; items, processor, reporter and the removal in SignalStop then all use
    // the same folder.
    const QString outputDirectory = Orvanta::absoluteFileName(
        command.outputDirectory.isEmpty() ? QStringLiteral(".") : command.outputDirectory);
    std::error_code madeFolder;
    // A folder that exists already is no error. In a dry run madeFolder stays clear, so the check
    // below passes without touching the disk.
    if (!command.dryRun) {
        std::filesystem::create_directories(Orvanta::nativePath(outputDirectory), madeFolder);
    }
    if (madeFolder) {
        printLine(stderr, QStringLiteral("Failed to create directory:\n%1\nReason: %2")
                              .arg(outputDirectory, QString::fromLocal8Bit(madeFolder.message())));
        return ExitUsage;
    }

    QList<Orvanta::QueueItem> items;
    QList<int> rows;
    // Rows count from 0 and are what the processor's signals carry; the number counts from 1.
    // command.files keeps the paths as given, for messages, while the item gets the absolute one.
    for (int row = 0; row < command.files.size(); ++row) {
        Orvanta::QueueItem item;
        item.number = row + 1;
        item.filePath = Orvanta::absoluteFileName(command.files[row]);
        item.fileName = QFileInfo(command.files[row]).fileName();
        item.scene = scene;
        item.sceneName = command.sceneName;
        item.outputDirectory = outputDirectory;
        // For a queue, bind() replaces the scene, scene name and folder set above. One entry that
        // cannot be bound ends the program before any item has run.
        if (QString error;
            !queued.isEmpty() && !QueueInput::bind(item, queued[row], scenes, outputDirectory, error)) {
            printLine(stderr, error);
            return ExitUsage;
        }
        items.append(item);
        rows.append(row);
    }
    if (command.dryRun) {
        return printPlan(items, command.skipExisting);
    }

    // Only what the completion record proves done is skipped; see CompletionRecord.
    const Orvanta::BatchOptions options = batchOptions(command, int(items.size()));
    // Outside the block, because batchFinished sets it and the exit code needs it after the
    // processor is gone.
    int failures = 0;
    {
        Orvanta::BatchProcessor processor(core.client);
        processor.setItemClientLog(coreLog);
        // The workers are this program, named here on the main thread.
        processor.setIsolation(
            {command.itemTimeout, command.logFile, command.verbose, QCoreApplication::applicationFilePath()});
        FILE* liveStream = stdout;
        const auto style = BatchReporter::styleFor(command.json, command.quiet, liveStream);
        BatchReporter reporter(processor, command.files, style, Orvanta::logFolder(), liveStream);
        // Queued, so that a line logged on another thread is shown by the event loop on the
        // reporter's own thread. The line is captured by value, as the caller's reference may be
        // gone by then.
        log.setEcho([&reporter](const QString& line) {
            QMetaObject::invokeMethod(
                &reporter, [&reporter, line] { reporter.message(line); }, Qt::QueuedConnection);
        });
        // Called before start(), so the batch's header comes ahead of any item's output.
        reporter.batchStarted({{"tool", QCoreApplication::applicationName()},
                               {"version", QCoreApplication::applicationVersion()},
                               {"ffmpeg", QString::fromUtf8(av_version_info())},
                               {"coreInterface", core.client->event("version", {})},
                               {"coreHome", QString::fromStdString(CoreAccess::coreHomeDirectory())},
                               {"scene", command.sceneName},
                               {"outputDirectory", outputDirectory},
                               {"items", int(command.files.size())},
                               {"parallel", options.itemsAtOnce(int(items.size()))},
                               {"skipExisting", command.skipExisting}},
                              rows);
        // With app as context, these handlers run on the main thread even for signals from other
        // threads. They capture locals by reference, which holds because exec() returns before the
        // block ends. value(row) yields an empty string for a row out of range.
        QObject::connect(&processor, &Orvanta::BatchProcessor::itemSkipped, &app,
                         [&](int row, const QStringList& outputs) {
                             log.record(
                                 QStringLiteral("Skipped %1: made already as %2")
                                     .arg(command.files.value(row), outputs.join(QStringLiteral(", "))));
                         });
        QObject::connect(&processor, &Orvanta::BatchProcessor::itemFailed, &app,
                         [&](int row, const QString& error) {
                             log.record(QStringLiteral("Failed %1: %2").arg(command.files.value(row), error));
                         });
        QObject::connect(
            &processor, &Orvanta::BatchProcessor::itemCompleted, &app, [&](int row, const QString& output) {
                log.record(QStringLiteral("Completed %1 -> %2").arg(command.files.value(row), output));
            });
        QObject::connect(&processor, &Orvanta::BatchProcessor::batchFinished, &app,
                         [&](int succeeded, int failedCount, int notStarted) {
                             // The command line counts items a stop kept from running as failed.
                             failures = failedCount + notStarted;
                             // Example: 5 succeeded, 1 failed and 2 never started report 3
                             // failures, and the exit code is 1 unless a signal set it.
                             reporter.finished(succeeded, failures, interruptSignal.load() != 0);
                             // The only way out of exec() below: a signal just asks the processor
                             // to stop, and the loop goes on until the batch reports its end.
                             QCoreApplication::quit();
                         });
        // The order matters: the target and the removal thread must be ready before the first
        // handler is installed, so that a first signal finds a processor to stop and a second one
        // a pipe to write to. Until then signals keep their default action.
        interruptTarget.store(&processor);
        SignalStop::arm(Orvanta::nativeFileName(outputDirectory).toStdString());
        catchSignal(SIGINT);
        catchSignal(SIGTERM);
        // A closed terminal stops the batch like a kill does (129). A reader that went away (`| head`) must
        // not end the process by SIGPIPE before it cleans up: the watch sees the closed pipe and stops (141).
        catchSignal(SIGHUP);
        std::signal(SIGPIPE, SIG_IGN);
        QTimer outputWatch;
        // The first hit stores SIGPIPE, 13, for exit code 128 + 13 = 141. The timer keeps firing
        // while the batch winds down and repeats the stop() call each time.
        QObject::connect(&outputWatch, &QTimer::timeout, &app, [] {
            if (outputClosed()) {
                onInterrupt(SIGPIPE);
            }
        });
        outputWatch.start(OutputWatchMs);
        processor.start(items, outputDirectory, options);
        QCoreApplication::exec();
        // Cleared while the processor still exists, so a late signal finds null and not a
        // destroyed object.
        interruptTarget.store(nullptr);
        // The echo refers to the reporter, which is destroyed at the end of this block, while the
        // log lives on.
        log.setEcho({});
    }
    // A signal outranks the items' results: after SIGINT the code is 130 even if every item
    // succeeded.
    if (const int signal = interruptSignal.load()) {
        return ExitSignalBase + signal;
    }
    return failures == 0 ? ExitSuccess : ExitItemsFailed;
}

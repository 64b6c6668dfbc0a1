#include "engine/IsolatedItemRunner.h"

#include "engine/BatchProcessor.h"
#include "engine/NativeFileName.h"
#include "engine/NativePath.h"
#include "engine/WorkerProtocol.h"
#include "scene/OutputFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSet>

#include <cstring>
#include <filesystem>

namespace Orvanta {

namespace {

// How long a stopped worker may take to stop its item before it is ended.
constexpr int StopGraceMilliseconds = 10000;
// How often the parent looks at the stop flag while it waits for the worker's lines.
constexpr int PollMilliseconds = 200;

// What the worker told, or what became of it.
struct WorkerRun {
    bool completed = false;
    bool reported = false; // the worker said how its item ended
    QString failure;
    QStringList written;
};

// The files a worker's item wrote, as its "completed" event lists them.
QStringList filesOf(const QJsonValue& value) {
    QStringList files;
    for (const QJsonValue& file : value.toArray()) {
        files.append(fileNameFromJson(file).value_or(QString()));
    }
    return files;
}

QString endedHow(const QProcess& worker) {
    if (worker.exitStatus() == QProcess::CrashExit) {
#ifdef Q_OS_WIN
        return QStringLiteral("ended with code 0x%1").arg(uint(worker.exitCode()), 8, 16, QChar('0'));
#else
        return QStringLiteral("ended by signal %1 (%2)")
            .arg(worker.exitCode())
            .arg(QString::fromLocal8Bit(strsignal(worker.exitCode())));
#endif
    }
    return QStringLiteral("ended with exit code %1 without a result").arg(worker.exitCode());
}

// The parent plans, so that it knows which files a worker that dies has left; the answer is the planned files
// that existed before the worker started (placeholders this plan made aside).
QSet<QString> planAhead(const QueueItem& item, const QString& defaultOutputDirectory, ItemOutputPlan& plan) {
    if (!plan.made && item.scene && !item.scene->nodes.empty()) {
        QSet<QString> reserved;
        plan = ItemOutputPlan::make(
            item.filePath, item.scene,
            item.outputDirectory.isEmpty() ? defaultOutputDirectory : item.outputDirectory, reserved);
    }
    QSet<QString> existedBefore;
    for (const QString& file : plan.files) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(nativePath(file), error)) &&
            !(plan.placeholderCreated && file == plan.singleOutputPath)) {
            existedBefore.insert(file);
        }
    }
    return existedBefore;
}

// What a worker that crashed or was ended may have left: the placeholder the plan made and every planned file
// that did not exist before the worker started.
void removeLeftovers(const ItemOutputPlan& plan, const QSet<QString>& existedBefore) {
    if (!plan.made) {
        return;
    }
    for (const QString& file : plan.files) {
        const bool ours = plan.placeholderCreated && file == plan.singleOutputPath;
        if ((ours || !existedBefore.contains(file)) && OutputFiles::regularFile(nativePath(file))) {
            std::error_code error;
            std::filesystem::remove(nativePath(file), error);
        }
    }
    if (plan.placeholderCreated && !plan.files.contains(plan.singleOutputPath)) {
        plan.removePlaceholder();
    }
}

// One event line of the worker, told as the item's own event.
void tell(const WorkerProtocol::Event& event, const ItemEvents& events, WorkerRun& run) {
    const QJsonObject& values = event.values;
    if (event.name == QLatin1String("resolved")) {
        // The processor tells the end of a failed item itself.
        if (const QString output = fileNameFromJson(values["output"]).value_or(QString());
            !output.isEmpty()) {
            events.outputResolved(output);
        }
    } else if (event.name == QLatin1String("progress")) {
        events.progress(values["percent"].toDouble());
    } else if (event.name == QLatin1String("throughput")) {
        events.throughput(qint64(values["frames"].toDouble()), values["mediaSeconds"].toDouble(),
                          values["durationSeconds"].toDouble());
    } else if (event.name == QLatin1String("message")) {
        events.message(values["text"].toString());
    } else if (event.name == QLatin1String("log")) {
        events.log(values["line"].toString());
    } else if (event.name == QLatin1String("completed")) {
        run.completed = run.reported = true;
        run.written = filesOf(values["files"]);
    } else if (event.name == QLatin1String("failed")) {
        run.reported = true;
        run.failure = values["error"].toString();
    }
}

// Reads the worker's lines until it ends; a stop asks it to stop its item, and a worker silent for too long
// (or too long after a stop) is ended.
void supervise(QProcess& worker, const BatchProcessor& processor, int noProgressSeconds,
               const ItemEvents& events, WorkerRun& run) {
    QElapsedTimer quiet;
    quiet.start();
    bool stopSent = false;
    const auto readEvents = [&] {
        while (worker.canReadLine()) {
            const WorkerProtocol::Event event = WorkerProtocol::readEvent(worker.readLine());
            if (!event.name.isEmpty()) {
                quiet.restart();
                tell(event, events, run);
            }
        }
    };
    while (worker.state() != QProcess::NotRunning) {
        worker.waitForReadyRead(PollMilliseconds);
        readEvents();
        if (processor.isStopRequested() && !stopSent) {
            worker.terminate();
            stopSent = true;
            quiet.restart();
        }
        if (quiet.elapsed() > (stopSent ? StopGraceMilliseconds : qint64(noProgressSeconds) * 1000)) {
            worker.kill();
            worker.waitForFinished();
            run.failure = stopSent ? QStringLiteral("Cancelled by user")
                                   : QStringLiteral("The core made no progress for %1 s; the item's worker "
                                                    "process was ended")
                                         .arg(noProgressSeconds);
            break;
        }
    }
    readEvents();
    if (run.failure.isEmpty() && !run.reported) {
        run.failure = QStringLiteral("The core crashed while encoding the item: its worker process %1")
                          .arg(endedHow(worker));
    }
}

// The worker's core writes into the partial files only when they carry its name.
Status handOver(ItemOutputPlan& plan, const QProcess& worker) {
    return plan.made ? plan.handOver({worker.processId(), OutputFiles::currentOwner().host}) : Status();
}

} // namespace

QString IsolatedItemRunner::besideThisProgram() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("%1.exe").arg(QLatin1String(WorkerProtocol::WorkerProgram));
#else
    const QString name = QLatin1String(WorkerProtocol::WorkerProgram);
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

IsolatedItemRunner::IsolatedItemRunner(BatchProcessor& batchProcessor, Settings runnerSettings)
    : processor(&batchProcessor)
    , settings(std::move(runnerSettings)) {}

QString IsolatedItemRunner::missingProgram() const {
    const QFileInfo program(settings.program);
    if (program.isFile() && program.isExecutable()) {
        return {};
    }
    return QStringLiteral("Cannot run the item in its own process: the worker program %1 %2")
        .arg(QDir::toNativeSeparators(settings.program),
             program.exists() ? QStringLiteral("is not an executable file") : QStringLiteral("is missing"));
}

Status IsolatedItemRunner::operator()(const QueueItem& item, const QString& defaultOutputDirectory, int row,
                                      ItemOutputPlan& plan, const ItemEvents& events) const {
    if (const QString missing = missingProgram(); !missing.isEmpty()) {
        return Status::failure(-1, missing);
    }
    const QSet<QString> existedBefore = planAhead(item, defaultOutputDirectory, plan);
    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(settings.program, {QString::fromLatin1(WorkerProtocol::WorkerArgument)});
    WorkerRun run;
    if (!worker.waitForStarted()) {
        run.failure = QStringLiteral("Cannot start the worker process %1 for the item: %2")
                          .arg(QDir::toNativeSeparators(settings.program), worker.errorString());
    } else if (const Status handed = handOver(plan, worker); !handed.ok()) {
        worker.kill();
        worker.waitForFinished();
        run.failure = QStringLiteral("Cannot give the item's partial files to its worker process: %1")
                          .arg(handed.text());
    } else {
        // The row's own budget: a parallel batch gives each item threads by its share of the work.
        worker.write(WorkerProtocol::jobLine(
            {item, defaultOutputDirectory, row, plan.made ? std::optional(plan) : std::nullopt,
             processor->threadBudget(row), settings.logFile, settings.verbose}));
        supervise(worker, *processor, settings.noProgressSeconds, events, run);
    }
    // The outputs of a completed item are finished, even when the worker fails as it exits.
    if (run.completed) {
        plan.files = run.written;
        return {};
    }
    // The worker's copy of the plan knows its files but not the claims on them: those are cleared here.
    plan.removePlaceholder();
    // A worker that reported its failure has cleared its files itself, as an item in process does.
    if (!run.reported) {
        removeLeftovers(plan, existedBefore);
    }
    return Status::failure(-1, run.failure.isEmpty() ? QStringLiteral("Encoding failed") : run.failure);
}

} // namespace Orvanta

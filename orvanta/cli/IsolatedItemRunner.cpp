#include "IsolatedItemRunner.h"

#include "WorkerProtocol.h"
#include "engine/NativeFileName.h"
#include "engine/NativePath.h"
#include "scene/OutputFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QSet>

#include <cstring>

namespace Orvanta::Cli {

namespace {

using Orvanta::Status;

// The files a worker's item wrote, as its "completed" event lists them.
QStringList filesOf(const QJsonValue& value) {
    QStringList files;
    for (const QJsonValue& file : value.toArray()) {
        files.append(Orvanta::fileNameFromJson(file).value_or(QString()));
    }
    return files;
}

// How long a stopped worker may take to stop its item before it is ended.
constexpr int StopGraceMilliseconds = 10000;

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

// What a worker that crashed or was ended may have left: the placeholder the plan made and every planned file
// that did not exist before the worker started.
void removeLeftovers(const Orvanta::ItemOutputPlan& plan, const QSet<QString>& existedBefore) {
    if (!plan.made) {
        return;
    }
    for (const QString& file : plan.files) {
        const bool ours = plan.placeholderCreated && file == plan.singleOutputPath;
        if ((ours || !existedBefore.contains(file)) && OutputFiles::regularFile(Orvanta::nativePath(file))) {
            std::error_code error;
            std::filesystem::remove(Orvanta::nativePath(file), error);
        }
    }
    if (plan.placeholderCreated && !plan.files.contains(plan.singleOutputPath)) {
        plan.removePlaceholder();
    }
}

} // namespace

IsolatedItemRunner::IsolatedItemRunner(Orvanta::BatchProcessor& batchProcessor, Settings runnerSettings)
    : processor(&batchProcessor)
    , settings(std::move(runnerSettings)) {}

Status IsolatedItemRunner::operator()(const Orvanta::QueueItem& item, const QString& defaultOutputDirectory,
                                      int row, Orvanta::ItemOutputPlan& plan,
                                      const Orvanta::ItemEvents& events) const {
    // The parent plans, so that it knows which files a worker that dies has left.
    if (!plan.made && item.scene && !item.scene->nodes.empty()) {
        QSet<QString> reserved;
        plan = Orvanta::ItemOutputPlan::make(
            item.filePath, item.scene,
            item.outputDirectory.isEmpty() ? defaultOutputDirectory : item.outputDirectory, reserved);
    }
    QSet<QString> existedBefore;
    for (const QString& file : plan.files) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(Orvanta::nativePath(file), error)) &&
            !(plan.placeholderCreated && file == plan.singleOutputPath)) {
            existedBefore.insert(file);
        }
    }

    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(settings.program, {QString::fromLatin1(WorkerProtocol::WorkerArgument)});
    QString failure;
    bool completed = false;
    bool reported = false;
    QStringList written;
    if (!worker.waitForStarted()) {
        failure = QStringLiteral("Cannot start a worker process for the item: %1").arg(worker.errorString());
    } else if (plan.made && !plan.handOver({worker.processId(), OutputFiles::currentOwner().host})) {
        // The worker's core writes into the partial files only when they carry its name.
        worker.kill();
        worker.waitForFinished();
        failure = QStringLiteral("Cannot give the item's partial files to its worker process");
    } else {
        // The row's own budget: a parallel batch gives each item threads by its share of the work.
        worker.write(WorkerProtocol::jobLine(
            {item, defaultOutputDirectory, row, plan.made ? std::optional(plan) : std::nullopt,
             settings.scenesFile, processor->threadBudget(row), settings.logFile, settings.verbose}));
        QElapsedTimer quiet;
        quiet.start();
        bool stopSent = false;
        const auto readEvents = [&] {
            while (worker.canReadLine()) {
                const WorkerProtocol::Event event = WorkerProtocol::readEvent(worker.readLine());
                if (event.name.isEmpty()) {
                    continue;
                }
                quiet.restart();
                const QJsonObject& values = event.values;
                if (event.name == QLatin1String("resolved")) {
                    // The processor tells the end of a failed item itself.
                    if (const QString output =
                            Orvanta::fileNameFromJson(values["output"]).value_or(QString());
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
                } else if (event.name == QLatin1String("completed")) {
                    completed = reported = true;
                    written = filesOf(values["files"]);
                } else if (event.name == QLatin1String("failed")) {
                    reported = true;
                    failure = values["error"].toString();
                }
            }
        };
        while (worker.state() != QProcess::NotRunning) {
            worker.waitForReadyRead(200);
            readEvents();
            if (processor->isStopRequested() && !stopSent) {
                worker.terminate();
                stopSent = true;
                quiet.restart();
            }
            if (quiet.elapsed() >
                (stopSent ? StopGraceMilliseconds : qint64(settings.noProgressSeconds) * 1000)) {
                worker.kill();
                worker.waitForFinished();
                failure = stopSent ? QStringLiteral("Cancelled by user")
                                   : QStringLiteral("The core made no progress for %1 s; the item's worker "
                                                    "process was ended")
                                         .arg(settings.noProgressSeconds);
                break;
            }
        }
        readEvents();
        if (failure.isEmpty() && !reported) {
            failure = QStringLiteral("The core crashed while encoding the item: its worker process %1")
                          .arg(endedHow(worker));
        }
    }
    // The outputs of a completed item are finished, even when the worker fails as it exits.
    if (completed) {
        plan.files = written;
        return {};
    }
    // The worker's copy of the plan knows its files but not the claims on them: those are cleared here.
    plan.removePlaceholder();
    // A worker that reported its failure has cleared its files itself, as an item in process does.
    if (!reported) {
        removeLeftovers(plan, existedBefore);
    }
    return Status::failure(-1, failure.isEmpty() ? QStringLiteral("Encoding failed") : failure);
}

} // namespace Orvanta::Cli

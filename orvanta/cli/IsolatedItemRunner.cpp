#include "IsolatedItemRunner.h"

#include "WorkerProtocol.h"
#include "engine/NativePath.h"
#include "scene/OutputFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>

#include <cstring>

namespace {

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
void removeLeftovers(const std::optional<Orvanta::ItemOutputPlan>& plan, const QSet<QString>& existedBefore) {
    if (!plan) {
        return;
    }
    for (const QString& file : plan->files) {
        const bool ours = plan->placeholderCreated && file == plan->singleOutputPath;
        if ((ours || !existedBefore.contains(file)) && OutputFiles::regularFile(Orvanta::nativePath(file))) {
            std::error_code error;
            std::filesystem::remove(Orvanta::nativePath(file), error);
        }
    }
    if (plan->placeholderCreated && !plan->files.contains(plan->singleOutputPath)) {
        plan->removePlaceholder();
    }
}

} // namespace

IsolatedItemRunner::IsolatedItemRunner(Orvanta::BatchProcessor& batchProcessor, Settings runnerSettings)
    : processor(&batchProcessor)
    , settings(std::move(runnerSettings)) {}

int IsolatedItemRunner::operator()(const Orvanta::QueueItem& item, const QString& defaultOutputDirectory,
                                   int row, std::optional<Orvanta::ItemOutputPlan> plan) const {
    emit processor->itemEncodingStarted(row);
    // The parent plans, so that it knows which files a worker that dies has left.
    if (!plan && item.scene && !item.scene->nodes.empty()) {
        QSet<QString> reserved;
        plan = Orvanta::ItemOutputPlan::make(
            item.filePath, item.scene,
            item.outputDirectory.isEmpty() ? defaultOutputDirectory : item.outputDirectory, reserved);
    }
    QSet<QString> existedBefore;
    if (plan) {
        for (const QString& file : plan->files) {
            std::error_code error;
            if (std::filesystem::exists(std::filesystem::symlink_status(Orvanta::nativePath(file), error)) &&
                !(plan->placeholderCreated && file == plan->singleOutputPath)) {
                existedBefore.insert(file);
            }
        }
    }

    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(settings.program, {QString::fromLatin1(WorkerProtocol::WorkerArgument)});
    QString failure;
    bool completed = false;
    bool reported = false;
    QString output;
    if (!worker.waitForStarted()) {
        failure = QStringLiteral("Cannot start a worker process for the item: %1").arg(worker.errorString());
    } else if (plan && !plan->handOver({worker.processId(), OutputFiles::currentOwner().host})) {
        // The worker's core writes into the partial files only when they carry its name.
        worker.kill();
        worker.waitForFinished();
        failure = QStringLiteral("Cannot give the item's partial files to its worker process");
    } else {
        worker.write(
            WorkerProtocol::jobLine({item, defaultOutputDirectory, row, plan, settings.scenesFile,
                                     processor->threadBudget(), settings.logFile, settings.verbose}));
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
                if (event.name == QLatin1String("resolved")) {
                    emit processor->itemOutputResolved(row, event.values["output"].toString());
                } else if (event.name == QLatin1String("progress")) {
                    emit processor->itemProgress(row, event.values["percent"].toDouble());
                } else if (event.name == QLatin1String("completed")) {
                    completed = reported = true;
                    output = event.values["output"].toString();
                } else if (event.name == QLatin1String("failed")) {
                    reported = true;
                    failure = event.values["error"].toString();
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
        if (plan) {
            plan->releaseClaims();
        }
        emit processor->itemCompleted(row, output);
        return Orvanta::ItemSucceeded;
    }
    // The worker's copy of the plan knows its files but not the claims on them: those are cleared here.
    if (plan) {
        plan->removePlaceholder();
    }
    // A worker that reported its failure has cleared its files itself, as an item in process does.
    if (!reported) {
        removeLeftovers(plan, existedBefore);
        emit processor->itemOutputResolved(row, QString());
    }
    emit processor->itemFailed(row, failure.isEmpty() ? QStringLiteral("Encoding failed") : failure);
    return Orvanta::ItemFailed;
}

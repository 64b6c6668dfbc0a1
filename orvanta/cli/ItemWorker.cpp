#include "ItemWorker.h"

#include "WatchedClient.h"

#include "CliLog.h"
#include "access/SystemEnvironmentStore.h"
#include "engine/BatchProcessor.h"
#include "engine/CoreStart.h"
#include "engine/LogCapture.h"
#include "engine/LogFolder.h"
#include "engine/NativeFileName.h"
#include "engine/WorkerProtocol.h"

#include <QJsonArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace Orvanta::Cli {

namespace ItemWorker {

namespace {

namespace WorkerProtocol = Orvanta::WorkerProtocol;

// How often the worker tells the parent that the core still returns from its calls.
constexpr std::chrono::milliseconds AlivePeriod{500};

std::mutex outputMutex;

void send(const QByteArray& line) {
    const std::lock_guard lock(outputMutex);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);
}

// The parent ends a worker with SIGTERM when the user stops the batch: the item then stops as it would in
// process.
std::atomic<Orvanta::BatchProcessor*> stopTarget{nullptr};

void onStop(int) {
    if (Orvanta::BatchProcessor* processor = stopTarget.load()) {
        processor->stop();
    }
}

int fail(const QString& error) {
    send(WorkerProtocol::eventLine(QStringLiteral("failed"), {{"error", error}}));
    return Orvanta::ItemFailed;
}

// Tells the parent every AlivePeriod whether the core came back from a call since the last time.
class AliveReporter {
public:
    explicit AliveReporter(const WatchedClient& watched)
        : thread([this, &watched] {
            std::uint64_t last = 0;
            std::unique_lock lock(mutex);
            while (!wake.wait_for(lock, AlivePeriod, [this] { return done; })) {
                if (const std::uint64_t now = watched.returnedCalls(); now != last) {
                    last = now;
                    send(WorkerProtocol::eventLine(QStringLiteral("alive")));
                }
            }
        }) {}
    ~AliveReporter() {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        wake.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

} // namespace

int run() {
#ifdef __linux__
    // A parent that dies leaves no worker behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    std::string line;
    WorkerProtocol::Job job;
    if (!std::getline(std::cin, line) || !WorkerProtocol::readJob(QByteArray::fromStdString(line), job)) {
        return fail(QStringLiteral("The worker process got no item to run"));
    }
    // FFmpeg's and the core's messages go where the batch sends its own.
    CliLog& log = CliLog::instance();
    log.setVerbose(job.verbose);
    log.setLogFolder(Orvanta::logFolder());
    if (QString error; !job.logFile.isEmpty() && !log.openFile(job.logFile, error)) {
        return fail(error);
    }
    log.captureFFmpeg();
    const bool forwardCore = !job.logFile.isEmpty() || job.verbose;
    // The core's lines go to the item's log as well, which the parent shows with the item.
    Orvanta::StartedCore core =
        Orvanta::startCore(CoreAccess::systemEnvironmentStore(),
                           Orvanta::LogCapture::sharedClientLogger(forwardCore ? log.coreCallback()
                                                                               : QuorvexPro::LogCallback()));
    if (!core.ok()) {
        return fail(core.status.text());
    }
    const auto watched = std::make_shared<WatchedClient>(core.client);
    // The item runs on the processor's own client, whose lines belong to the item that runs on it.
    Orvanta::BatchProcessor processor(watched);
    processor.setThreadBudget(job.budget);
    using Orvanta::BatchProcessor;
    // Every event of the item goes to the parent, whose processor tells it as its own.
    QObject::connect(&processor, &BatchProcessor::itemOutputResolved, [](int, const QString& output) {
        send(WorkerProtocol::eventLine(QStringLiteral("resolved"),
                                       {{"output", Orvanta::fileNameToJson(output)}}));
    });
    QObject::connect(&processor, &BatchProcessor::itemProgress, [&watched](int, double percent) {
        watched->noteProgress();
        send(WorkerProtocol::eventLine(QStringLiteral("progress"), {{"percent", percent}}));
    });
    QObject::connect(&processor, &BatchProcessor::itemThroughput,
                     [](int, qint64 frames, double mediaSeconds, double durationSeconds) {
                         send(WorkerProtocol::eventLine(QStringLiteral("throughput"),
                                                        {{"frames", double(frames)},
                                                         {"mediaSeconds", mediaSeconds},
                                                         {"durationSeconds", durationSeconds}}));
                     });
    QObject::connect(&processor, &BatchProcessor::itemMessage, [](int, const QString& text) {
        send(WorkerProtocol::eventLine(QStringLiteral("message"), {{"text", text}}));
    });
    QObject::connect(&processor, &BatchProcessor::itemLog, [](int, const QString& line) {
        send(WorkerProtocol::eventLine(QStringLiteral("log"), {{"line", line}}));
    });
    QObject::connect(&processor, &BatchProcessor::itemFilesWritten, [](int, const QStringList& files) {
        QJsonArray names;
        for (const QString& file : files) {
            names.append(Orvanta::fileNameToJson(file));
        }
        send(WorkerProtocol::eventLine(QStringLiteral("completed"), {{"files", names}}));
    });
    QObject::connect(&processor, &BatchProcessor::itemFailed, [](int, const QString& error) {
        send(WorkerProtocol::eventLine(QStringLiteral("failed"), {{"error", error}}));
    });
    stopTarget.store(&processor);
    std::signal(SIGTERM, onStop);
    std::signal(SIGINT, onStop);
    int result = Orvanta::ItemFailed;
    {
        const AliveReporter alive(*watched);
        result = processor.runItem(job.item, job.defaultOutputDirectory, job.row, nullptr, job.plan);
    }
    stopTarget.store(nullptr);
    return result;
}

} // namespace ItemWorker

} // namespace Orvanta::Cli

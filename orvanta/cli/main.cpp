// orvanta-cli: Orvanta's engine without the window, for scripts and render farms.
#include "BatchReporter.h"

#include "access/SystemEnvironmentStore.h"
#include "engine/BatchProcessor.h"
#include "engine/CoreStart.h"
#include "engine/NativeFileName.h"
#include "engine/Settings.h"
#include "engine/ThreadBudget.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitItemsFailed = 1;
constexpr int ExitUsage = 2;

void printLine(FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// Ctrl+C stops the batch the way Orvanta's Stop does; the batch then ends by itself.
std::atomic<Orvanta::BatchProcessor*> interruptTarget{nullptr};
std::atomic<bool> interrupted{false};

void onInterrupt(int) {
    interrupted.store(true);
    if (Orvanta::BatchProcessor* processor = interruptTarget.load()) {
        processor->stop();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QRVX"));
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-cli"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Transcodes media files through a Quorvex Pro scene, one after another."));
    parser.addHelpOption();
    const QCommandLineOption sceneOption(QStringLiteral("scene"), QStringLiteral("The scene to encode with."),
                                         QStringLiteral("NAME"));
    const QCommandLineOption outputOption(QStringLiteral("output-dir"),
                                          QStringLiteral("Where the outputs go (default: the current folder)."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption listOption(QStringLiteral("list-scenes"), QStringLiteral("Lists the core's scenes."));
    const QCommandLineOption parallelOption(
        QStringLiteral("parallel"),
        QStringLiteral("Runs N items at once, each with its own core client (1 to 16), or \"auto\" (the default): "
                       "as many as the machine's cores keep busy, at most one per file."),
        QStringLiteral("N"));
    const QCommandLineOption jsonOption(
        QStringLiteral("json"),
        QStringLiteral("Prints one JSON object per line for every event: started, outputResolved, progress, completed, "
                       "failed, batchFinished."));
    parser.addOption(sceneOption);
    parser.addOption(outputOption);
    parser.addOption(listOption);
    parser.addOption(parallelOption);
    parser.addOption(jsonOption);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("The media files to transcode."),
                                 QStringLiteral("FILE..."));
    // Arguments as the platform gave them, so that file names that are no UTF-8 still open.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(Orvanta::fileNameFromNative(QByteArray(argv[i])));
    }
    if (!parser.parse(arguments)) {
        printLine(stderr, parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        printLine(stdout, parser.helpText());
        return ExitSuccess;
    }
    const bool listing = parser.isSet(listOption);
    const QStringList files = parser.positionalArguments();
    if (!listing && (!parser.isSet(sceneOption) || files.isEmpty())) {
        printLine(stderr, QStringLiteral("Give --scene NAME and at least one file, or --list-scenes.\n") + parser.helpText());
        return ExitUsage;
    }
    const int automatic = Orvanta::ThreadBudget::automaticItemsAtOnce(int(files.size()), Orvanta::ThreadBudget::cores());
    Orvanta::BatchOptions options{automatic > 1, automatic};
    if (parser.isSet(parallelOption) && parser.value(parallelOption) != QStringLiteral("auto")) {
        bool ok = false;
        const int count = parser.value(parallelOption).toInt(&ok);
        if (!ok || count < Orvanta::Settings::MinParallelThreadCount || count > Orvanta::Settings::MaxParallelThreadCount) {
            printLine(stderr, QStringLiteral("--parallel takes a number from 1 to 16, or auto."));
            return ExitUsage;
        }
        options = {count > 1, count};
    }

    Orvanta::StartedCore core = Orvanta::startCore(CoreAccess::systemEnvironmentStore());
    if (!core.ok()) {
        printLine(stderr, core.errorText);
        return ExitUsage;
    }
    QuorvexPro::SceneList scenes;
    const auto store = core.client->sceneStore();
    if (!store || store->loadScenes(scenes) != 0) {
        printLine(stderr, QStringLiteral("The core cannot list its scenes; its log says why."));
        return ExitUsage;
    }
    if (std::erase(scenes, nullptr) > 0) {
        printLine(stderr, QStringLiteral("The core listed an empty scene entry; it is left out."));
    }
    if (listing) {
        for (const auto& scene : scenes) {
            printLine(stdout, QString::fromStdString(scene->name));
        }
        return ExitSuccess;
    }
    const QString sceneName = parser.value(sceneOption);
    std::shared_ptr<QuorvexPro::SceneInfo> scene;
    for (const auto& candidate : scenes) {
        if (QString::fromStdString(candidate->name) == sceneName) {
            scene = candidate;
        }
    }
    if (!scene) {
        printLine(stderr, QStringLiteral("There is no scene \"%1\". --list-scenes shows the scenes.").arg(sceneName));
        return ExitUsage;
    }
    const QString outputDirectory = QDir(parser.value(outputOption).isEmpty() ? QDir::currentPath()
                                                                              : parser.value(outputOption))
                                        .absolutePath();
    if (!QDir().mkpath(outputDirectory)) {
        printLine(stderr, QStringLiteral("Failed to create directory:\n%1").arg(outputDirectory));
        return ExitUsage;
    }

    QList<Orvanta::QueueItem> items;
    QStringList inputs;
    for (int row = 0; row < files.size(); ++row) {
        Orvanta::QueueItem item;
        item.number = row + 1;
        item.filePath = QFileInfo(files[row]).absoluteFilePath();
        item.fileName = QFileInfo(files[row]).fileName();
        item.scene = scene;
        item.sceneName = sceneName;
        item.outputDirectory = outputDirectory;
        items.append(item);
        inputs.append(files[row]);
    }

    int failures = 0;
    {
        Orvanta::BatchProcessor processor(core.client);
        const auto style = parser.isSet(jsonOption) ? BatchReporter::Style::Json
                           : isatty(STDOUT_FILENO)  ? BatchReporter::Style::Live
                                                    : BatchReporter::Style::Plain;
        BatchReporter reporter(processor, inputs, style);
        QObject::connect(&processor, &Orvanta::BatchProcessor::batchFinished, &app, [&](int, int failedCount) {
            failures = failedCount;
            QCoreApplication::quit();
        });
        interruptTarget.store(&processor);
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
        processor.start(items, outputDirectory, options);
        QCoreApplication::exec();
        interruptTarget.store(nullptr);
    }
    return failures == 0 && !interrupted.load() ? ExitSuccess : ExitItemsFailed;
}

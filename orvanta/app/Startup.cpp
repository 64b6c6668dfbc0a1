#include "app/Startup.h"

#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/SingleInstance.h"
#include "engine/BatchProcessor.h"
#include "engine/CoreStart.h"
#include "engine/LogCapture.h"
#include "engine/LogFile.h"
#include "engine/LogFolder.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include <cstdio>

namespace Orvanta {

namespace {

void warn(const QString& text) {
    std::fprintf(stderr, "orvanta: %s\n", text.toLocal8Bit().constData());
}

// Other: the paths went to the window that is open already. Unavailable: this window serves no later ones.
SingleInstance::Role claimOrHandOver(SingleInstance& instance, const QStringList& paths) {
    const SingleInstance::Role role = instance.claim();
    if (role == SingleInstance::Role::Other && !instance.handOver(paths)) {
        warn(instance.errorText() + QStringLiteral(" Opening a window of its own."));
        return SingleInstance::Role::Unavailable;
    }
    if (role == SingleInstance::Role::Unavailable) {
        warn(instance.errorText() + QStringLiteral(" This window takes no files from later ones."));
    }
    return role;
}

// The window's whole log, as orvanta-cli writes its own: FFmpeg's lines, the core's, and each item's outcome.
void logOutcomes(LogFile& log, MainWindow& window) {
    BatchProcessor* processor = window.batchProcessor();
    const auto input = [&window](int row) {
        const QList<QueueItem>& items = window.queueModel()->items();
        return row >= 0 && row < items.size() ? items[row].filePath : QString();
    };
    QObject::connect(processor, &BatchProcessor::itemCompleted, &window,
                     [&log, input](int row, const QString& output) {
                         log.write(QStringLiteral("Completed %1 -> %2").arg(input(row), output));
                     });
    QObject::connect(processor, &BatchProcessor::itemFailed, &window,
                     [&log, input](int row, const QString& error) {
                         log.write(QStringLiteral("Failed %1: %2").arg(input(row), error));
                     });
}

// Out of the dock when minimised, but a maximised window stays maximised.
void bringForward(MainWindow& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

} // namespace

int Startup::run(QApplication& app, const CoreAccess::SystemEnvironmentStore& store,
                 const StartupOptions& options, const QString& instanceFolder) {
    QCoreApplication::setOrganizationName(QStringLiteral("QRVX"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopId));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    SingleInstance instance(instanceFolder.isEmpty() ? SingleInstance::defaultFolder() : instanceFolder);
    const SingleInstance::Role role =
        options.newWindow ? SingleInstance::Role::Unavailable : claimOrHandOver(instance, options.paths);
    if (role == SingleInstance::Role::Other) {
        return 0;
    }

    LogFile log(QStringLiteral("orvanta-window"));
    log.setFolder(logFolder());
    LogCapture::captureFFmpeg([&log](const QString& line) { log.write(QStringLiteral("FFmpeg: ") + line); });
    const QuorvexPro::LogCallback coreLines = [&log](std::string line) {
        log.write(QStringLiteral("Core: ") + QString::fromStdString(line));
    };
    StartedCore core = startCore(store, LogCapture::sharedClientLogger(coreLines));
    if (!core.ok()) {
        LogCapture::releaseFFmpeg();
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), core.status.text(),
                              QMessageBox::Ok);
        return core.status.code();
    }

    int result = 0;
    {
        MainWindow window(core.client);
        window.batchProcessor()->setItemClientLog(coreLines);
        window.setWholeLog(&log);
        logOutcomes(log, window);
        window.show();
        window.addFiles(options.paths);
        QObject::connect(&instance, &SingleInstance::pathsReceived, &window,
                         [&window](const QStringList& paths) {
                             window.addFiles(paths);
                             bringForward(window);
                         });
        if (role == SingleInstance::Role::First && !instance.listen()) {
            warn(instance.errorText());
        }
        result = app.exec();
        // Files handed over from now on would find no window.
        instance.close();
    }
    // Teardown order: the window (and its batch processor), the client, then the factory with the library.
    core.client.reset();
    core.factory = nullptr;
    LogCapture::releaseFFmpeg();
    return result;
}

} // namespace Orvanta

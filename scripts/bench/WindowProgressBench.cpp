// How long the window holds its event loop while a parallel batch runs and reports progress: a 5 ms timer's
// lateness from the start of the batch to its end. Usage: orvanta-window-progress-bench OUTPUT_FOLDER
// ITEMS_AT_ONCE INPUT...   (QUORVEXPRO_HOME, LOCALAPPDATA and the settings folders set; the queue takes the
// first scene)
#include "BenchCore.h"
#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/WhenDone.h"
#include "engine/QueueItem.h"
#include "engine/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int TickMs = 5;
constexpr double HeldLimitMs = 100.0;

void reportHolds(std::vector<double> held, double batchMs) {
    std::sort(held.begin(), held.end());
    const auto over = std::count_if(held.begin(), held.end(), [](double ms) { return ms > HeldLimitMs; });
    const double p99 = held.empty() ? 0.0 : held[std::min(held.size() - 1, held.size() * 99 / 100)];
    const double p50 = held.empty() ? 0.0 : held[held.size() / 2];
    std::printf("batch %.0f ms, %zu ticks of %d ms; event loop held: max %.1f ms, 99th percentile %.1f ms, "
                "median %.1f ms, %lld over %.0f ms\n",
                batchMs, held.size(), TickMs, held.empty() ? 0.0 : held.back(), p99, p50,
                static_cast<long long>(over), HeldLimitMs);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 4) {
        std::fprintf(stderr, "usage: orvanta-window-progress-bench OUTPUT_FOLDER ITEMS_AT_ONCE INPUT...\n");
        return 2;
    }
    QStringList inputs;
    for (int i = 3; i < argc; ++i) {
        inputs.append(QString::fromLocal8Bit(argv[i]));
    }
    Orvanta::Settings::setOutputDirectory(QString::fromLocal8Bit(argv[1]));
    Orvanta::Settings::setProcessingMode(Orvanta::Settings::Parallel);
    Orvanta::Settings::setParallelThreadCount(std::atoi(argv[2]));
    // A message box at the end would hold the loop until someone answered it.
    Orvanta::WhenDone::setAction(Orvanta::WhenDone::Nothing);
    const auto core = benchCore();
    if (!core) {
        return 1;
    }
    Orvanta::MainWindow window(core);
    window.show();
    window.addFiles(inputs);
    QCoreApplication::processEvents();

    std::vector<double> held;
    QElapsedTimer batchClock;
    QElapsedTimer tickClock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        held.push_back(std::max(0.0, double(tickClock.nsecsElapsed()) / 1e6 - TickMs));
        tickClock.start();
    });
    QObject::connect(&window, &Orvanta::MainWindow::batchStateChanged, &app, [&](bool running) {
        if (!running) {
            tick.stop();
            reportHolds(held, double(batchClock.nsecsElapsed()) / 1e6);
            QCoreApplication::quit();
        }
    });
    // The start itself is timed as a hold too: the timer's first tick waits for it.
    QTimer::singleShot(0, &window, [&] {
        batchClock.start();
        tickClock.start();
        tick.start();
        window.onStartBatch();
    });
    app.exec();
    int completed = 0;
    for (const Orvanta::QueueItem& item : window.queueModel()->items()) {
        completed += item.status == Orvanta::Completed ? 1 : 0;
    }
    std::printf("items completed: %d of %lld\n", completed, static_cast<long long>(inputs.size()));
    window.saveQueue();
    window.waitForSaves();
    return completed == inputs.size() ? 0 : 1;
}

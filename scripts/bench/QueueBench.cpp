// How long the window holds the event loop while it adds, pastes and removes 10000 rows, and how long a save
// of such a queue takes. Usage: orvanta-queue-bench FOLDER [ROWS]   (QUORVEXPRO_HOME and LOCALAPPDATA set)
#include "BenchCore.h"
#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>

#include <cstdio>
#include <functional>

namespace {

// The window's own action for a standard key, as the key press would trigger it.
void press(QWidget& window, QKeySequence::StandardKey key) {
    // Stops at the first match, so one press runs one action; without a match nothing happens.
    for (QAction* action : window.actions()) {
        if (action->shortcut() == QKeySequence(key)) {
            action->trigger();
            return;
        }
    }
}

// Runs the step once and returns its wall time in milliseconds, with fractions.
double timed(const std::function<void()>& step) {
    QElapsedTimer clock;
    clock.start();
    step();
    QCoreApplication::processEvents(); // what the step left for the event loop counts too
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Line buffering shows each result as its step ends, even through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvanta-queue-bench FOLDER [ROWS]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int rows = argc > 2 ? std::atoi(argv[2]) : 10000;
    QStringList paths;
    for (int i = 0; i < rows; ++i) {
        // The index is padded to five digits, so 42 gives clip00042.mkv. Opening for writing
        // creates an empty file, which is closed at the end of each pass.
        const QString path = folder.filePath(QStringLiteral("clip%1.mkv").arg(i, 5, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths.append(path);
    }
    const auto core = benchCore();
    if (!core) {
        return 1;
    }
    Orvanta::MainWindow window(core);
    window.show();
    // Handles the events of showing the window first, so they do not count towards the first step.
    QCoreApplication::processEvents();
    auto* model = window.queueModel();
    auto* view = window.queueView();

    std::printf("%-34s %10s\n", "step", "ms");
    const auto report = [](const char* step, double ms) { std::printf("%-34s %10.1f\n", step, ms); };
    report("add files", timed([&] { window.addFiles(paths); }));
    // Two steps, so that the time saveQueue holds the caller is told apart from the wait for the
    // write itself.
    report("save the queue (held)", timed([&] { window.saveQueue(); }));
    report("save the queue (written)", timed([&] { window.waitForSaves(); }));
    report("select all", timed([&] { view->selectAll(); }));
    // Works on the selection left by the step before; the steps share one queue, so their order
    // matters.
    report("copy and paste all", timed([&] {
               press(window, QKeySequence::Copy);
               press(window, QKeySequence::Paste);
           }));
    report("move the pasted rows up by one", timed([&] { window.onMoveUp(); }));
    // Failing rows 0, 2, 4 and so on makes the next selection one of single rows with gaps between
    // them, which the move and the removal then have to handle.
    report("mark every other row failed", timed([&] {
               for (int r = 0; r < model->rowCount(); r += 2) {
                   model->setItemStatus(r, Orvanta::Failed, QStringLiteral("bench"));
               }
           }));
    report("select failed", timed([&] { window.action(QStringLiteral("Select Failed"))->trigger(); }));
    report("move them up by one", timed([&] { window.onMoveUp(); }));
    report("remove selected (scattered)", timed([&] { window.onRemoveSelected(); }));
    report("remove all", timed([&] { window.action(QStringLiteral("Remove All"))->trigger(); }));
    std::printf("rows left: %d\n", model->rowCount());
    window.saveQueue();
    // Succeeds only if the queue ended empty, so a removal that left rows shows in the exit status
    // too.
    return model->rowCount() == 0 ? 0 : 1;
}

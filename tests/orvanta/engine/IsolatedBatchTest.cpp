// Isolated batches (BatchOptions::isolated): each item in an orvanta-cli worker, over the reference core and
// over a test core that crashes inside a call.
#include "Fixtures.h"
#include "LosslessScene.h"

#include "access/CoreLoader.h"
#include "engine/BatchProcessor.h"
#include "engine/IsolatedItemRunner.h"
#include "engine/LogCapture.h"
#include "engine/NativePath.h"
#include "scene/OutputFiles.h"
#include "support/TestCores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <unistd.h>

#ifndef ORVANTA_CLI
#error "ORVANTA_CLI must name the built orvanta-cli"
#endif
#ifndef REFCORE_HOME
#error "REFCORE_HOME must name the folder of the built reference core"
#endif

namespace {

using Orvanta::BatchProcessor;

// Each row's signals as lines, in the order the test's thread receives them; progress and throughput apart.
class RowRecorder : public QObject {
public:
    explicit RowRecorder(BatchProcessor& processor) {
        connect(&processor, &BatchProcessor::itemStarted, this, [this](int row) { add(row, "started"); });
        connect(&processor, &BatchProcessor::itemEncodingStarted, this,
                [this](int row) { add(row, "encoding"); });
        connect(&processor, &BatchProcessor::itemOutputResolved, this,
                [this](int row, const QString& path) { add(row, "resolved " + QFileInfo(path).fileName()); });
        connect(&processor, &BatchProcessor::itemOutputFiles, this,
                [this](int row, const QStringList& files) { add(row, "planned " + names(files)); });
        connect(&processor, &BatchProcessor::itemFilesWritten, this,
                [this](int row, const QStringList& files) { add(row, "written " + names(files)); });
        connect(&processor, &BatchProcessor::itemCompleted, this, [this](int row, const QString& path) {
            add(row, "completed " + QFileInfo(path).fileName());
        });
        connect(&processor, &BatchProcessor::itemSkipped, this,
                [this](int row, const QStringList& outputs) { add(row, "skipped " + names(outputs)); });
        connect(&processor, &BatchProcessor::itemFailed, this,
                [this](int row, const QString& error) { add(row, "failed " + error); });
        connect(&processor, &BatchProcessor::itemProgress, this,
                [this](int row, double percent) { progress[row].append(percent); });
        connect(&processor, &BatchProcessor::itemThroughput, this,
                [this](int row, qint64 frames, double mediaSeconds, double durationSeconds) {
                    throughput[row] = {double(frames), mediaSeconds, durationSeconds};
                });
        connect(&processor, &BatchProcessor::itemLog, this,
                [this](int row, const QString& line) { logs[row].append(line); });
        connect(&processor, &BatchProcessor::batchFinished, this, [this](int s, int f, int notStarted) {
            finished = QString("%1 %2 %3").arg(s).arg(f).arg(notStarted);
        });
    }

    QMap<int, QStringList> rows;
    QMap<int, QList<double>> progress;
    QMap<int, QList<double>> throughput; // the last measure of each row: frames, media seconds, duration
    QMap<int, QStringList> logs;
    QString finished;

    bool waitForEnd() {
        return QTest::qWaitFor([this] { return !finished.isEmpty(); }, 120000);
    }

private:
    static QString names(const QStringList& files) {
        QStringList list;
        for (const QString& file : files) {
            list.append(QFileInfo(file).fileName());
        }
        return list.join(',');
    }
    void add(int row, const QString& line) { rows[row].append(line); }
};

// The processes this test has started and not yet reaped.
int childProcesses() {
    int count = 0;
    for (const QFileInfo& task : QDir(QString("/proc/%1/task").arg(getpid())).entryInfoList(QDir::Dirs)) {
        QFile children(task.filePath() + "/children");
        if (children.open(QIODevice::ReadOnly)) {
            count += int(QString::fromLatin1(children.readAll()).split(' ', Qt::SkipEmptyParts).size());
        }
    }
    return count;
}

} // namespace

class IsolatedBatchTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QString outputs;
    std::unique_ptr<Fixtures> fixtures;
    QString clip;
    QString longClip;
    QString tiny;

    // Copies of a fixture under the given names, as the items of one batch with the scene.
    QList<Orvanta::QueueItem> items(const QString& fixture, const QStringList& names,
                                    const std::shared_ptr<QuorvexPro::SceneInfo>& scene) const {
        QList<Orvanta::QueueItem> list;
        for (const QString& name : names) {
            Orvanta::QueueItem item;
            item.number = int(list.size()) + 1;
            item.filePath = QDir(work.path()).filePath("fixtures/" + name + ".mkv");
            if (!QFile::exists(item.filePath)) {
                QFile::copy(fixture, item.filePath);
            }
            item.fileName = QFileInfo(item.filePath).fileName();
            item.scene = scene;
            item.sceneName = QString::fromStdString(scene->name);
            item.outputDirectory = outputs;
            list.append(item);
        }
        return list;
    }

    // A lossless scene of the reference core, which the workers load from the core home the test sets.
    static std::shared_ptr<QuorvexPro::SceneInfo> referenceScene() {
        qputenv("QUORVEXPRO_HOME", REFCORE_HOME);
        return losslessScene();
    }

    // The test cores' scene: one text file, written when the session is finished.
    static std::shared_ptr<QuorvexPro::SceneInfo> testCoreScene(const std::string& core) {
        qputenv("QUORVEXPRO_HOME", QByteArray::fromStdString(testCoreHome(core)));
        auto scene = std::make_shared<QuorvexPro::SceneInfo>();
        scene->name = "Test";
        scene->nodes = {{"output", {{"container", "mp4"}, {"extension", "txt"}, {"video", "video"}}}};
        return scene;
    }

    static std::shared_ptr<QuorvexPro::IClient> referenceClient() {
        auto client = CoreAccess::createCoreFactory(REFCORE_HOME)();
        // As the window starts its core: its lines go to the item that runs on it.
        return client && client->init(Orvanta::LogCapture::sharedClientLogger({})) >= 0 ? client : nullptr;
    }

    static Orvanta::BatchOptions isolated(bool parallel, bool skipCompleted = false) {
        Orvanta::BatchOptions options{parallel, 2, skipCompleted};
        options.isolated = true;
        return options;
    }

    // What the core's lines in an item's log say about its encoder's threads and its output.
    static QStringList encoderLines(const QStringList& log) {
        QStringList lines;
        for (const QString& line : log) {
            if (line.contains(" slice threads") || line.contains(" with scene ")) {
                lines.append(line.section(" INFO ", 1).section(" (as ", 0, 0));
            }
        }
        return lines;
    }

    QStringList outputFiles() const { return QDir(outputs).entryList(QDir::Files); }

private slots:
    void initTestCase() {
        QVERIFY(work.isValid());
        qputenv("XDG_CONFIG_HOME", QDir(work.path()).filePath("config").toUtf8());
        qputenv("LOCALAPPDATA", QDir(work.path()).filePath("data").toUtf8());
        QDir().mkpath(QDir(work.path()).filePath("data/QuorvexPro"));
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
        clip = fixtures->h264Clip("clip.mkv", 1, "160x120");
        longClip = fixtures->h264Clip("long.mkv", 20, "320x240");
        tiny = fixtures->make(
            "tiny.mkv", {"-f", "lavfi", "-t", "0.4", "-i", "testsrc2=size=64x48:rate=25", "-c:v", "ffv1"});
        QVERIFY(!clip.isEmpty() && !longClip.isEmpty() && !tiny.isEmpty());
        outputs = QDir(work.path()).filePath("out");
    }

    void init() {
        QDir(outputs).removeRecursively();
        QDir().mkpath(outputs);
    }

    void modes_data() {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("one after another") << false;
        QTest::newRow("in parallel") << true;
    }

    // An isolated item tells the window all that one in process tells: the same signals with the same
    // files, progress up to 100 and the frame counts for fps, speed and time left; and its worker notes the
    // completion record that lets the next batch skip it.
    void workersTellWhatAnItemInProcessTells_data() { modes_data(); }
    void workersTellWhatAnItemInProcessTells() {
        QFETCH(bool, parallel);
        const auto scene = referenceScene();
        const auto client = referenceClient();
        QVERIFY(client);
        const auto batch = items(clip, {"a", "b"}, scene);
        QMap<bool, RowRecorder*> runs;
        for (const bool inWorkers : {false, true}) {
            init();
            BatchProcessor processor(client);
            processor.setIsolation({60, {}, false, ORVANTA_CLI});
            auto* recorder = new RowRecorder(processor);
            recorder->setParent(this);
            Orvanta::BatchOptions options = isolated(parallel);
            options.isolated = inWorkers;
            processor.start(batch, QString(), options);
            QVERIFY(recorder->waitForEnd());
            QCOMPARE(recorder->finished, QString("2 0 0"));
            runs[inWorkers] = recorder;
        }
        const RowRecorder& isolatedRun = *runs[true];
        QCOMPARE(isolatedRun.rows, runs[false]->rows);
        QVERIFY(isolatedRun.rows[0].contains("completed a.mkv"));
        QVERIFY(isolatedRun.rows[1].contains("written b.mkv"));
        for (int row : {0, 1}) {
            const QList<double> progress = isolatedRun.progress[row];
            QVERIFY(progress.size() >= 3);
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
            QCOMPARE(progress.last(), 100.0);
            QCOMPARE(isolatedRun.throughput[row], runs[false]->throughput[row]);
            QCOMPARE(isolatedRun.throughput[row].value(0), 25.0);
        }
        // The item's log comes from its worker, with the threads its share of the batch gave it.
        for (int row : {0, 1}) {
            const QStringList lines = encoderLines(isolatedRun.logs[row]);
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines, encoderLines(runs[false]->logs[row]));
        }
        QVERIFY(isolatedRun.logs[1].filter("Writing " + QDir(outputs).filePath("b.mkv")).size() == 1);
        QCOMPARE(outputFiles(), (QStringList{"a.mkv", "b.mkv"}));
        for (const char* name : {"a.mkv", "b.mkv"}) {
            QVERIFY(QFileInfo(QDir(outputs).filePath(name)).size() > 1000);
        }

        BatchProcessor again(client);
        again.setIsolation({60, {}, false, ORVANTA_CLI});
        RowRecorder skipped(again);
        again.start(batch, QString(), isolated(parallel, true));
        QVERIFY(skipped.waitForEnd());
        QCOMPARE(skipped.finished, QString("0 0 0"));
        QVERIFY2(skipped.rows[0].contains("skipped a.mkv"), qPrintable(skipped.rows[0].join(" | ")));
        QVERIFY(skipped.rows[1].contains("skipped b.mkv"));
        QCOMPARE(outputFiles(), (QStringList{"a.mkv", "b.mkv"}));
    }

    // A worker whose core crashes fails its item with the crash's reason and leaves nothing of it; the item
    // after it is encoded.
    void aCrashingWorkerFailsOnlyItsItem_data() { modes_data(); }
    void aCrashingWorkerFailsOnlyItsItem() {
        QFETCH(bool, parallel);
        BatchProcessor processor(nullptr, nullptr, nullptr);
        processor.setIsolation({60, {}, false, ORVANTA_CLI});
        RowRecorder recorder(processor);
        processor.start(items(tiny, {"first", "crash", "last"}, testCoreScene("crashinwrite")), QString(),
                        isolated(parallel));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.finished, QString("2 1 0"));
        QCOMPARE(recorder.rows[1].last(),
                 QString("failed The core crashed while encoding the item: its worker "
                         "process ended by signal 6 (Aborted)"));
        QCOMPARE(recorder.rows[2].last(), QString("completed last.txt"));
        QCOMPARE(outputFiles(), (QStringList{"first.txt", "last.txt"}));
        for (const char* name : {"first.txt", "last.txt"}) {
            QFile output(QDir(outputs).filePath(name));
            QVERIFY(output.open(QIODevice::ReadOnly));
            QCOMPARE(output.readAll(), QByteArray("frames 10\n"));
        }
        QCOMPARE(childProcesses(), 0);
    }

    // Stop reaches the running workers: their items stop as in process, their partial files and placeholders
    // go, no worker is left, and the items behind them never start.
    void stopEndsTheWorkersAndLeavesNothing_data() {
        QTest::addColumn<bool>("parallel");
        QTest::addColumn<QString>("counts");
        QTest::newRow("one after another") << false << "0 1 2";
        QTest::newRow("in parallel") << true << "0 2 1";
    }
    void stopEndsTheWorkersAndLeavesNothing() {
        QFETCH(bool, parallel);
        QFETCH(QString, counts);
        BatchProcessor processor(referenceClient());
        processor.setIsolation({60, {}, false, ORVANTA_CLI});
        RowRecorder recorder(processor);
        const int running = parallel ? 2 : 1;
        bool partials = false;
        connect(&processor, &BatchProcessor::itemProgress, this, [&](int, double percent) {
            // Once every running item is well on its way.
            int moving = 0;
            for (int row = 0; row < 3; ++row) {
                moving += recorder.progress[row].value(recorder.progress[row].size() - 1) >= 3 ? 1 : 0;
            }
            if (percent >= 3 && moving == running && !processor.isStopRequested()) {
                partials = !outputFiles().isEmpty();
                processor.stop();
            }
        });
        processor.start(items(longClip, {"one", "two", "three"}, referenceScene()), QString(),
                        isolated(parallel));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.finished, counts);
        QVERIFY(partials);
        int stopped = 0;
        for (const QStringList& row : std::as_const(recorder.rows)) {
            if (row.last().startsWith("failed")) {
                QCOMPARE(row.last(), QString("failed Cancelled by user"));
                ++stopped;
            }
        }
        QCOMPARE(stopped, running);
        QVERIFY2(outputFiles().isEmpty(), qPrintable(outputFiles().join(", ")));
        QCOMPARE(childProcesses(), 0);
    }

    // Pause holds the next item back while the running worker finishes its item.
    void pauseHoldsTheNextWorkerUntilResume() {
        BatchProcessor processor(referenceClient());
        processor.setIsolation({60, {}, false, ORVANTA_CLI});
        RowRecorder recorder(processor);
        connect(&processor, &BatchProcessor::itemEncodingStarted, this, [&](int row) {
            if (row == 0) {
                processor.pause();
            }
        });
        processor.start(items(clip, {"paused", "held"}, referenceScene()), QString(), isolated(false));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.rows[0].contains("completed paused.mkv"), 60000);
        QTest::qWait(1000);
        QVERIFY(!recorder.rows[1].contains("encoding"));
        processor.resume();
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.finished, QString("2 0 0"));
    }

    // Without its worker program an isolated batch runs nothing in process: each item fails naming the file,
    // and the placeholders planned ahead go.
    void aMissingWorkerFailsEachItemNamingIt_data() {
        QTest::addColumn<bool>("parallel");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("reason");
        const QString missing = QDir(work.path()).filePath("nowhere/orvanta-cli");
        const QString notRunnable = QDir(work.path()).filePath("orvanta-cli");
        QFile file(notRunnable);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QTest::newRow("missing") << false << missing << missing + " is missing";
        QTest::newRow("missing, in parallel") << true << missing << missing + " is missing";
        QTest::newRow("not executable") << false << notRunnable << notRunnable + " is not an executable file";
    }
    void aMissingWorkerFailsEachItemNamingIt() {
        QFETCH(bool, parallel);
        QFETCH(QString, program);
        QFETCH(QString, reason);
        BatchProcessor processor(referenceClient());
        processor.setIsolation({60, {}, false, program});
        RowRecorder recorder(processor);
        processor.start(items(clip, {"a", "b"}, referenceScene()), QString(), isolated(parallel));
        QVERIFY(recorder.waitForEnd());
        QCOMPARE(recorder.finished, QString("0 2 0"));
        for (int row : {0, 1}) {
            QCOMPARE(recorder.rows[row].last(),
                     "failed Cannot run the item in its own process: the worker program " + reason);
            QVERIFY(!recorder.rows[row].contains("completed"));
        }
        QVERIFY2(outputFiles().isEmpty(), qPrintable(outputFiles().join(", ")));
    }

    // A partial file that cannot be given to the worker fails the item naming the file and the system's
    // reason; the worker is ended and the plan's placeholder goes.
    void aPartialThatCannotBeHandedOverFailsWithTheReason() {
        BatchProcessor processor(nullptr, nullptr, nullptr);
        const Orvanta::IsolatedItemRunner runner(processor, {60, {}, false, ORVANTA_CLI});
        const Orvanta::QueueItem item = items(tiny, {"handed"}, referenceScene()).first();
        QSet<QString> reserved;
        Orvanta::ItemOutputPlan plan =
            Orvanta::ItemOutputPlan::make(item.filePath, item.scene, outputs, reserved);
        QVERIFY2(plan.status.ok(), qPrintable(plan.status.text()));
        QCOMPARE(plan.claims.size(), 1);
        const auto partial = OutputFiles::partialPath(Orvanta::nativePath(plan.claims[0].file), plan.owner);
        QVERIFY(std::filesystem::remove(partial));
        const Orvanta::Status status = runner(item, QString(), 0, plan, Orvanta::ItemEvents{});
        QCOMPARE(status.text(),
                 QString("Cannot give the item's partial files to its worker process: Cannot rename "
                         "the partial file \"%1\" (No such file or directory)")
                     .arg(QDir::toNativeSeparators(Orvanta::fileNameFromPath(partial))));
        QVERIFY2(outputFiles().isEmpty(), qPrintable(outputFiles().join(", ")));
        QCOMPARE(childProcesses(), 0);
    }
};

QTEST_GUILESS_MAIN(IsolatedBatchTest)
#include "IsolatedBatchTest.moc"

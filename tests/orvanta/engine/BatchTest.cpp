// Batches over the recording core and the reference core: signals, counts, stop, factories, settings.
#include "Fixtures.h"
#include "LosslessScene.h"
#include "RecordingClient.h"

#include "access/CoreLoader.h"
#include "engine/BatchProcessor.h"
#include "engine/LogCapture.h"
#include "engine/Settings.h"
#include "engine/ThreadBudget.h"
#include "scene/SceneNodes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

std::shared_ptr<QuorvexPro::SceneInfo> recordingScene() {
    auto scene = std::make_shared<QuorvexPro::SceneInfo>();
    scene->name = "recording";
    scene->nodes = {
        {SceneNodes::Output, {{SceneNodes::Container, "matroska"}, {SceneNodes::Extension, "mkv"}}}};
    return scene;
}

// Keeps every signal of a processor as a line, in the order the GUI thread receives them.
class Recorder : public QObject {
public:
    explicit Recorder(Orvanta::BatchProcessor& processor) {
        using P = Orvanta::BatchProcessor;
        connect(&processor, &P::itemStarted, this, [this](int row) { add(QString("started %1").arg(row)); });
        connect(&processor, &P::itemEncodingStarted, this,
                [this](int row) { add(QString("encoding %1").arg(row)); });
        connect(&processor, &P::itemOutputResolved, this, [this](int row, const QString& path) {
            add(QString("resolved %1 %2").arg(row).arg(QFileInfo(path).fileName()));
        });
        connect(&processor, &P::itemProgress, this,
                [this](int row, double percent) { progress[row].append(percent); });
        connect(&processor, &P::itemCompleted, this, [this](int row, const QString& path) {
            add(QString("completed %1 %2").arg(row).arg(QFileInfo(path).fileName()));
        });
        connect(&processor, &P::itemSkipped, this, [this](int row, const QStringList& outputs) {
            add(QString("skipped %1 %2").arg(row).arg(QFileInfo(outputs.value(0)).fileName()));
        });
        connect(&processor, &P::itemFailed, this,
                [this](int row, const QString& e) { add(QString("failed %1 %2").arg(row).arg(e)); });
        connect(&processor, &P::batchFinished, this, [this](int s, int f, int notStarted) {
            add(QString("finished %1 %2 %3").arg(s).arg(f).arg(notStarted));
            ++batches;
        });
    }

    QStringList events;
    QMap<int, QList<double>> progress;
    int batches = 0;

    QStringList matching(const QString& prefix) const {
        QStringList found;
        for (const QString& e : events) {
            if (e.startsWith(prefix)) {
                found.append(e);
            }
        }
        return found;
    }

private:
    void add(const QString& event) { events.append(event); }
};

} // namespace

class BatchTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QString outputs;
    std::unique_ptr<Fixtures> fixtures;
    QString clip;
    QString longClip;

    QList<Orvanta::QueueItem> items(const QStringList& files) const {
        QList<Orvanta::QueueItem> list;
        for (int i = 0; i < files.size(); ++i) {
            Orvanta::QueueItem item;
            item.number = i + 1;
            item.filePath = files[i];
            item.fileName = QFileInfo(files[i]).fileName();
            item.scene = recordingScene();
            item.sceneName = "recording";
            item.outputDirectory = outputs;
            list.append(item);
        }
        return list;
    }

    // The reference core in a data folder of the test's own, and a lossless scene for it.
    std::shared_ptr<QuorvexPro::SceneInfo> useReferenceCore() const {
        const QString data = QDir(work.path()).filePath("data");
        QDir().mkpath(data + "/QuorvexPro");
        qputenv("LOCALAPPDATA", data.toUtf8());
        qputenv("QUORVEXPRO_HOME", REFCORE_HOME);
        return losslessScene();
    }

    static Orvanta::FactoryBuilder
    recordingFactory(std::vector<std::shared_ptr<RecordingClient>>* made = nullptr, int eventResult = 0) {
        return [made, eventResult] {
            return CoreAccess::ClientFactory([made, eventResult]() -> std::shared_ptr<QuorvexPro::IClient> {
                auto client = std::make_shared<RecordingClient>();
                client->eventResult = eventResult;
                static std::mutex mutex;
                const std::lock_guard lock(mutex);
                if (made) {
                    made->push_back(client);
                }
                return client;
            });
        };
    }

private slots:
    void initTestCase() {
        QVERIFY(work.isValid());
        // The settings store of this test lives in the temporary folder.
        qputenv("XDG_CONFIG_HOME", QDir(work.path()).filePath("config").toUtf8());
        QStandardPaths::setTestModeEnabled(false);
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
        clip = fixtures->h264Clip("clip.mkv", 1, "160x120");
        longClip = fixtures->h264Clip("long.mkv", 20, "320x240");
        QVERIFY(!clip.isEmpty() && !longClip.isEmpty());
        outputs = QDir(work.path()).filePath("out");
    }

    void init() {
        QDir(outputs).removeRecursively();
        QDir().mkpath(outputs);
    }

    void sequentialSignalsInOrder() {
        auto core = std::make_shared<RecordingClient>();
        Orvanta::BatchProcessor processor(core, nullptr, recordingFactory());
        Recorder recorder(processor);
        processor.start(items({clip, clip}), QString(), {false, 1});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QCOMPARE(recorder.events,
                 (QStringList{"started 0", "encoding 0", "resolved 0 clip.mkv", "completed 0 clip.mkv",
                              "started 1", "encoding 1", "resolved 1 clip (1).mkv",
                              "completed 1 clip (1).mkv", "finished 2 0 0"}));
        QCOMPARE(recorder.progress[0].first(), 0.0);
        QCOMPARE(recorder.progress[0].last(), 100.0);
        QVERIFY(!processor.isRunning());
        // The shared client ran both sessions.
        QCOMPARE(core->closes, (std::vector<bool>{true, true}));
    }

    void parallelGivesEveryItemItsOwnClientAndFile() {
        std::vector<std::shared_ptr<RecordingClient>> made;
        Orvanta::BatchProcessor processor(std::make_shared<RecordingClient>(), nullptr,
                                          recordingFactory(&made));
        Recorder recorder(processor);
        processor.start(items({clip, clip, clip, clip}), QString(), {true, 3});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QCOMPARE(recorder.events.mid(0, 4),
                 (QStringList{"started 0", "started 1", "started 2", "started 3"}));
        QCOMPARE(recorder.events.last(), QString("finished 4 0 0"));
        QCOMPARE(recorder.matching("completed").size(), 4);
        QCOMPARE(made.size(), std::size_t(4));
        QStringList completed;
        for (const QString& event : recorder.matching("completed")) {
            completed.append(event.section(' ', 2));
        }
        completed.sort();
        QCOMPARE(completed, (QStringList{"clip (1).mkv", "clip (2).mkv", "clip (3).mkv", "clip.mkv"}));
    }

    void stopBeforeAnyItemStarted() {
        Orvanta::BatchProcessor* target = nullptr;
        // The stop arrives while the batch builds its factory, after the placeholders were made.
        Orvanta::FactoryBuilder stopping = [&target] {
            target->stop();
            return CoreAccess::ClientFactory([] { return std::make_shared<RecordingClient>(); });
        };
        Orvanta::BatchProcessor processor(std::make_shared<RecordingClient>(), nullptr, stopping);
        target = &processor;
        Recorder recorder(processor);
        processor.start(items({clip, clip, clip}), QString(), {true, 2});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        // None of them ran: none counts as failed.
        QCOMPARE(recorder.events.last(), QString("finished 0 0 3"));
        QVERIFY(recorder.matching("encoding").isEmpty());
        QVERIFY2(QDir(outputs).isEmpty(), qPrintable(QDir(outputs).entryList(QDir::Files).join(",")));
    }

    void stopInTheMiddleOfParallelRuns() {
        Orvanta::BatchProcessor processor(std::make_shared<RecordingClient>(), nullptr, recordingFactory());
        Recorder recorder(processor);
        connect(&processor, &Orvanta::BatchProcessor::itemProgress, this, [&](int, double percent) {
            if (percent >= 5) {
                processor.stop();
            }
        });
        processor.start(items({longClip, longClip, longClip, longClip}), QString(), {true, 2});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        // The two running items were stopped and count as failed; the two behind them never started.
        QCOMPARE(recorder.events.last(), QString("finished 0 2 2"));
        QCOMPARE(recorder.matching("failed").size(), 2);
        QVERIFY(recorder.matching("failed").filter("Cancelled by user").size() >= 1);
        QCOMPARE(recorder.matching("encoding").size(), 2);
        QVERIFY2(QDir(outputs).isEmpty(), qPrintable(QDir(outputs).entryList(QDir::Files).join(",")));
    }

    void sequentialStopCountsOnlyItemsThatRan() {
        Orvanta::BatchProcessor processor(std::make_shared<RecordingClient>(), nullptr, recordingFactory());
        Recorder recorder(processor);
        connect(&processor, &Orvanta::BatchProcessor::itemProgress, this, [&](int row, double percent) {
            if (row == 1 && percent >= 5) {
                processor.stop();
            }
        });
        processor.start(items({clip, longClip, clip, clip}), QString(), {false, 1});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QCOMPARE(recorder.events.last(), QString("finished 1 1 2"));
        QCOMPARE(recorder.matching("started"), (QStringList{"started 0", "started 1"}));
    }

    // Pausing holds the next item back until Resume; the running one finishes. In both modes.
    void pauseHoldsTheNextItemUntilResume_data() {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("sequential") << false;
        QTest::newRow("parallel") << true;
    }
    void pauseHoldsTheNextItemUntilResume() {
        QFETCH(bool, parallel);
        Orvanta::BatchProcessor processor(std::make_shared<RecordingClient>(), nullptr, recordingFactory());
        Recorder recorder(processor);
        // Paused from the batch's own thread as the first item starts encoding, before any other can start.
        connect(
            &processor, &Orvanta::BatchProcessor::itemEncodingStarted, this,
            [&](int row) {
                if (row == 0) {
                    processor.pause();
                }
            },
            Qt::DirectConnection);
        processor.start(items({clip, clip, clip}), QString(), {parallel, 1});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.matching("completed").size() == 1, 120000);
        QTest::qWait(300);
        QVERIFY(processor.isPaused());
        QVERIFY(processor.isRunning());
        QCOMPARE(recorder.matching("encoding"), QStringList{"encoding 0"});
        processor.resume();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QCOMPARE(recorder.events.last(), QString("finished 3 0 0"));
    }

    void stopWhilePausedEndsTheBatch() {
        Orvanta::BatchProcessor processor(std::make_shared<RecordingClient>(), nullptr, recordingFactory());
        Recorder recorder(processor);
        connect(
            &processor, &Orvanta::BatchProcessor::itemEncodingStarted, this, [&](int) { processor.pause(); },
            Qt::DirectConnection);
        processor.start(items({clip, clip, clip}), QString(), {true, 2});
        // Every item that started has finished; the rest wait at the gate.
        const auto settled = [&] {
            return !recorder.matching("completed").isEmpty() &&
                   recorder.matching("completed").size() == recorder.matching("encoding").size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 120000);
        QTest::qWait(300);
        QVERIFY(settled());
        processor.stop();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QVERIFY(!processor.isRunning());
        // One or two items ran (the second may have started before the pause reached it); the rest waited.
        const QStringList counts = recorder.events.last().split(' ');
        QCOMPARE(counts.at(2), QString("0"));
        QCOMPARE(counts.at(1).toInt() + counts.at(3).toInt(), 3);
        QCOMPARE(counts.at(1).toInt(), recorder.matching("encoding").size());
    }

    void failingFactoryFailsEveryItem() {
        Orvanta::FactoryBuilder broken = []() -> CoreAccess::ClientFactory {
            throw std::runtime_error("no core");
        };
        Orvanta::BatchProcessor processor(std::make_shared<RecordingClient>(), nullptr, broken);
        Recorder recorder(processor);
        processor.start(items({clip, clip}), QString(), {true, 2});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QCOMPARE(recorder.matching("failed").size(), 2);
        QCOMPARE(recorder.matching("failed 0"), QStringList{"failed 0 Failed to create encoding client"});
        QCOMPARE(recorder.events.last(), QString("finished 0 2 0"));
        QVERIFY(QDir(outputs).isEmpty());
    }

    void startWhileRunningChangesNothing() {
        auto core = std::make_shared<RecordingClient>();
        Orvanta::BatchProcessor processor(core, nullptr, recordingFactory());
        Recorder recorder(processor);
        processor.start(items({longClip}), QString(), {false, 1});
        processor.start(items({clip, clip}), QString(), {false, 1});
        QVERIFY(processor.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QCOMPARE(recorder.events.last(), QString("finished 1 0 0"));
        QCOMPARE(recorder.matching("started"), QStringList{"started 0"});
        QCOMPARE(core->opens, 1);
    }

    // Items running together share the cores: each one's encoders hear how many threads they may use.
    void parallelItemsShareTheEncoderThreads() {
        std::vector<std::shared_ptr<RecordingClient>> made;
        auto shared = std::make_shared<RecordingClient>();
        Orvanta::BatchProcessor processor(shared, nullptr, recordingFactory(&made));
        Recorder recorder(processor);
        processor.start(items({clip, clip, clip}), QString(), {true, 2});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QCOMPARE(made.size(), std::size_t(3));
        const int cores = Orvanta::ThreadBudget::cores();
        const std::string share = std::to_string(cores == 1 ? 1 : (cores + 1) / 2);
        for (const auto& client : made) {
            const auto hint = std::find_if(client->events.begin(), client->events.end(),
                                           [](const auto& event) { return event.first == "encoderThreads"; });
            QVERIFY(hint != client->events.end());
            QCOMPARE(hint->second.at("threads"), share);
        }
        // Alone, an item leaves the count to the encoders.
        processor.start(items({clip}), QString(), {false, 1});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 2, 120000);
        QVERIFY(shared->events.empty());
        QCOMPARE(processor.threadBudget().encoderThreads, 0);
    }

    // The thread count is a hint: a core that refuses the event still encodes, and its log says what it
    // answered.
    void refusedThreadHintIsLogged() {
        std::vector<std::shared_ptr<RecordingClient>> made;
        auto shared = std::make_shared<RecordingClient>();
        Orvanta::BatchProcessor processor(shared, nullptr, recordingFactory(&made, -38));
        Recorder recorder(processor);
        processor.start(items({clip, clip}), QString(), {true, 2});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QCOMPARE(recorder.events.last(), QString("finished 2 0 0"));
        QCOMPARE(made.size(), std::size_t(2));
        for (const auto& client : made) {
            QCOMPARE(
                client->logsWith("Orvanta: The core did not take the event \"encoderThreads\" (error -38)")
                    .size(),
                std::size_t(1));
        }
    }

    void threadBudget_data() {
        QTest::addColumn<int>("itemsAtOnce");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("decoderThreads");
        QTest::addColumn<int>("encoderThreads");
        QTest::newRow("alone on 15 cores") << 1 << 15 << 4 << 0;
        QTest::newRow("alone on 2 cores") << 1 << 2 << 2 << 0;
        QTest::newRow("4 on 15 cores") << 4 << 15 << 3 << 4;
        QTest::newRow("2 on 15 cores") << 2 << 15 << 4 << 8;
        QTest::newRow("16 on 15 cores") << 16 << 15 << 1 << 1;
        QTest::newRow("3 on 1 core") << 3 << 1 << 1 << 1;
    }

    void threadBudget() {
        QFETCH(int, itemsAtOnce);
        QFETCH(int, cores);
        const auto budget = Orvanta::ThreadBudget::forItemsAtOnce(itemsAtOnce, cores);
        QTEST(budget.decoderThreads, "decoderThreads");
        QTEST(budget.encoderThreads, "encoderThreads");
    }

    void automaticParallelism_data() {
        QTest::addColumn<int>("itemCount");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("itemsAtOnce");
        QTest::newRow("one file") << 1 << 15 << 1;
        QTest::newRow("16 files, 15 cores") << 16 << 15 << 8;
        QTest::newRow("2 files, 15 cores") << 2 << 15 << 2;
        QTest::newRow("9 files, 15 cores: two rounds of 5 and 4") << 9 << 15 << 5;
        QTest::newRow("17 files, 15 cores: three rounds") << 17 << 15 << 6;
        QTest::newRow("16 files, 4 cores") << 16 << 4 << 2;
        QTest::newRow("16 files, 2 cores") << 16 << 2 << 1;
        QTest::newRow("100 files, 128 cores: rounds of at most 16") << 100 << 128 << 15;
        QTest::newRow("no files") << 0 << 8 << 1;
    }

    void automaticParallelism() {
        QFETCH(int, itemCount);
        QFETCH(int, cores);
        QTEST(Orvanta::ThreadBudget::automaticItemsAtOnce(itemCount, cores), "itemsAtOnce");
    }

    void referenceCoreInParallel() {
        const auto scene = useReferenceCore();
        auto list = items({clip, clip, clip});
        for (auto& item : list) {
            item.scene = scene;
        }
        auto factory = CoreAccess::createCoreFactory(REFCORE_HOME);
        auto client = factory();
        QVERIFY(client->init({}) >= 0);
        Orvanta::BatchProcessor processor(client);
        Recorder recorder(processor);
        processor.start(list, QString(), {true, 3});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 120000);
        QCOMPARE(recorder.events.last(), QString("finished 3 0 0"));
        QCOMPARE(QDir(outputs).entryList(QDir::Files).size(), 3);
        for (const QFileInfo& file : QDir(outputs).entryInfoList(QDir::Files)) {
            QVERIFY(file.size() > 1000);
        }
    }

    void eachItemGetsOnlyItsOwnLogLines_data() {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("parallel, a client per item") << true;
        QTest::newRow("sequential, one client in turn") << false;
    }
    // One input damaged in the middle: FFmpeg's complaints about it, from its frame threads too, and the
    // core's lines reach its item only, and the whole log.
    void eachItemGetsOnlyItsOwnLogLines() {
        QFETCH(bool, parallel);
        const auto scene = useReferenceCore();
        const QString damaged = fixtures->damagedVideo("damaged.ts", longClip);
        QVERIFY(!damaged.isEmpty());
        QStringList whole;
        Orvanta::LogCapture::captureFFmpeg([&whole](const QString& line) {
            static std::mutex mutex;
            const std::lock_guard lock(mutex);
            whole.append(line);
        });
        auto list = items({clip, damaged});
        for (auto& item : list) {
            item.scene = scene;
        }
        auto client = CoreAccess::createCoreFactory(REFCORE_HOME)();
        QVERIFY(client->init(Orvanta::LogCapture::sharedClientLogger({})) >= 0);
        Orvanta::BatchProcessor processor(client);
        Recorder recorder(processor);
        QMap<int, QStringList> logs;
        connect(&processor, &Orvanta::BatchProcessor::itemLog, &recorder,
                [&logs](int row, const QString& line) { logs[row].append(line); });
        processor.start(list, QString(), {parallel, 2});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.batches == 1, 240000);
        Orvanta::LogCapture::releaseFFmpeg();
        QCOMPARE(recorder.matching("completed").size(), 2);

        const QStringList cleanFFmpeg = logs[0].filter(QRegularExpression("^FFmpeg: "));
        const QStringList damagedFFmpeg = logs[1].filter(QRegularExpression("^FFmpeg: "));
        QVERIFY2(cleanFFmpeg.isEmpty(), qPrintable(cleanFFmpeg.join('\n')));
        QVERIFY(damagedFFmpeg.size() > 5);
        QVERIFY(damagedFFmpeg.filter(QRegularExpression("^FFmpeg: \\[h264 @ ")).size() > 5);
        // Every line of its decoder, those of the decoder's own threads among them.
        QCOMPARE(damagedFFmpeg.filter("[h264 @ ").size(), whole.filter("[h264 @ ").size());
        for (const QString& line : damagedFFmpeg) {
            QVERIFY(whole.contains(line.mid(int(qstrlen("FFmpeg: ")))));
        }
        // The core names each session's file; an item sees only its own.
        const QStringList cleanWrites = logs[0].filter(QRegularExpression("^Core: .* Writing "));
        const QStringList damagedWrites = logs[1].filter(QRegularExpression("^Core: .* Writing "));
        QCOMPARE(cleanWrites.size(), 1);
        QCOMPARE(damagedWrites.size(), 1);
        QVERIFY(cleanWrites[0].contains("clip.mkv"));
        QVERIFY(damagedWrites[0].contains("damaged.mkv"));
        QVERIFY(!logs[0].join('\n').contains("damaged"));
        QVERIFY(!logs[1].join('\n').contains("clip.mkv"));
    }

    // The window's setting: a batch started without options skips what the record proves made, and only then.
    void theSkipSettingSkipsOnlyWhatTheRecordProves() {
        const auto scene = useReferenceCore();
        auto list = items({clip});
        list[0].scene = scene;
        auto client = CoreAccess::createCoreFactory(REFCORE_HOME)();
        QVERIFY(client->init({}) >= 0);
        Orvanta::Settings::setProcessingMode(Orvanta::Settings::Sequential);
        const auto run = [&](bool skip) {
            Orvanta::Settings::setSkipCompleted(skip);
            Orvanta::BatchProcessor processor(client);
            Recorder recorder(processor);
            processor.start(list, QString());
            if (!QTest::qWaitFor([&] { return recorder.batches == 1; }, 120000)) {
                return QStringList{"no end"};
            }
            return recorder.events;
        };
        QVERIFY(run(true).contains("completed 0 clip.mkv"));
        const QStringList again = run(true);
        QVERIFY2(again.contains("skipped 0 clip.mkv"), qPrintable(again.join(", ")));
        QCOMPARE(again.last(), QString("finished 0 0 0"));
        QCOMPARE(QDir(outputs).entryList(QDir::Files), QStringList{"clip.mkv"});
        // A changed scene is not what made the output: it is encoded again, under the next free name.
        scene->nodes[0].properties[SceneNodes::Codec] = "huffyuv";
        QVERIFY(run(true).contains("completed 0 clip (1).mkv"));
        // Without the setting nothing is skipped.
        QVERIFY(run(false).contains("completed 0 clip (2).mkv"));
        Orvanta::Settings::setSkipCompleted(false);
        QCOMPARE(Orvanta::Settings::store().value("skipCompletedItems").toBool(), false);
    }

    void settingsDefaultsAndRanges() {
        Orvanta::Settings::store().clear();
        QCOMPARE(Orvanta::Settings::outputDirectory(),
                 QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
        QCOMPARE(Orvanta::Settings::processingMode(), 0);
        QCOMPARE(Orvanta::Settings::parallelThreadCount(), 2);
        Orvanta::Settings::setParallelThreadCount(40);
        QCOMPARE(Orvanta::Settings::parallelThreadCount(), 16);
        Orvanta::Settings::setParallelThreadCount(0);
        QCOMPARE(Orvanta::Settings::parallelThreadCount(), 1);
        Orvanta::Settings::store().setValue("parallelThreadCount", 99);
        QCOMPARE(Orvanta::Settings::parallelThreadCount(), 16);
        Orvanta::Settings::store().setValue("processingMode", "nonsense");
        QCOMPARE(Orvanta::Settings::processingMode(), 0);
        Orvanta::Settings::setProcessingMode(1);
        Orvanta::Settings::setOutputDirectory(QString());
        QCOMPARE(Orvanta::Settings::processingMode(), 1);
        QCOMPARE(Orvanta::Settings::outputDirectory(), QString());
        QCOMPARE(Orvanta::Settings::store().organizationName(), QString("QuorvexPro"));
        QCOMPARE(Orvanta::Settings::store().applicationName(), QString("Orvanta"));
        QVERIFY(Orvanta::Settings::store().fileName().startsWith(work.path()));
    }
};

QTEST_GUILESS_MAIN(BatchTest)
#include "BatchTest.moc"

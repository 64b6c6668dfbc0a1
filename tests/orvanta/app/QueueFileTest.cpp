// The queue file: round trip, a damaged file set aside, and a window killed mid-batch that comes back.
#include "engine/Fixtures.h"
#include "engine/RecordingClient.h"

#include "app/BatchOverview.h"
#include "app/ItemDetails.h"
#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/QueueStore.h"
#include "app/QueueView.h"
#include "engine/ItemLog.h"
#include "engine/NativeFileName.h"
#include "engine/QueueFile.h"
#include "scene/OutputFiles.h"
#include "scene/SceneNodes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

using Orvanta::QueueItem;
using Orvanta::QueueStore;

namespace {

// Checks that a saved queue comes back as it was, through QueueStore and QueueFile directly,
// through a MainWindow that loads it, and after a second process is killed while encoding. main()
// either runs the tests or, started with --child, becomes the process to be killed. Both processes
// point their environment at the same folder, which is how the test can read the queue file the
// child writes. initTestCase() must come first, since later cases need that environment and the
// clip it makes. Cases with a default QueueStore share one file and clean it up for the next. The
// last cases check speed, overview and details texts.
std::shared_ptr<RecordingClient> recordingCore() {
    auto core = std::make_shared<RecordingClient>();
    core->hasSceneStore = true;
    auto scene = std::make_shared<QuorvexPro::SceneInfo>();
    scene->name = "recording";
    scene->nodes = {
        {SceneNodes::Output, {{SceneNodes::Container, "matroska"}, {SceneNodes::Extension, "mkv"}}}};
    core->storeScenes = {scene};
    return core;
}

// Must run before the first QueueStore with a default path or MainWindow is made, so that their
// files land below root and not in the user's own folders. The child calls it with the same root
// as the test, which gives both the same queue file.
void prepareEnvironment(const QString& root) {
    qputenv("XDG_CONFIG_HOME", QDir(root).filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", QDir(root).filePath("share").toUtf8());
    qputenv("LOCALAPPDATA", QDir(root).filePath("data").toUtf8());
    QDir().mkpath(QDir(root).filePath("data/QuorvexPro"));
    // Opening for writing creates the file or cuts it to nothing, so each call leaves an empty
    // scenes.json behind.
    QFile scenes(QDir(root).filePath("data/QuorvexPro/scenes.json"));
    scenes.open(QIODevice::WriteOnly);
}

// The recording core at the pace of a real one, so that the child is still encoding when it is killed.
class SlowClient final : public QuorvexPro::IClient {
public:
    // Shares ownership of the wrapped client, to which every call is passed on. Only writeVideo()
    // adds something of its own.
    explicit SlowClient(std::shared_ptr<RecordingClient> inner)
        : core(std::move(inner)) {}
    int init(QuorvexPro::LogCallback logger) override { return core->init(std::move(logger)); }
    int setScene(std::shared_ptr<QuorvexPro::SceneInfo> scene) override {
        return core->setScene(std::move(scene));
    }
    int open(const QuorvexPro::SessionRecord& record) override { return core->open(record); }
    int close(bool finalize) override { return core->close(finalize); }
    int writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytes) override {
        return core->writeAudio(track, planes, bytes);
    }
    int writeVideo(int track, std::int64_t index, const QuorvexPro::Planes& planes,
                   const QuorvexPro::LineSizes& lineSizes) override {
        // The wait sets a lower bound on the run: the 30 s clip at 25 frames per second has 750
        // frames, and 750 x 20 ms makes at least 15 s per item. That leaves the test time to see
        // the first item running and kill the child before it finishes.
        QThread::msleep(20);
        return core->writeVideo(track, index, planes, lineSizes);
    }
    void log(const std::string& line) override { core->log(line); }
    int event(const std::string& name, const QuorvexPro::EventParameters& parameters) override {
        return core->event(name, parameters);
    }
    std::shared_ptr<QuorvexPro::ISceneStore> sceneStore() override { return core->sceneStore(); }
    void logError(const std::string& line) override { core->logError(line); }

private:
    std::shared_ptr<RecordingClient> core;
};

// The child of the crash test: queues the clip twice, starts the batch and runs until it is killed.
int runChild(int argc, char** argv) {
    // This process needs its own QApplication, which is why main() branches here before it creates
    // one. The arguments are the work folder, the clip and the output folder, in the order in
    // which killedMidBatchComesBackPending() passes them.
    QApplication app(argc, argv);
    prepareEnvironment(QString::fromLocal8Bit(argv[2]));
    const QString clip = QString::fromLocal8Bit(argv[3]);
    const QString outputs = QString::fromLocal8Bit(argv[4]);
    Orvanta::MainWindow window(std::make_shared<SlowClient>(recordingCore()));
    window.show();
    // The same path given twice makes two rows, so one item can be running while the other still
    // waits when the kill comes.
    window.addFiles({clip, clip});
    // The folder has to be set before the batch starts, since the test looks for the run's files
    // there and nowhere else.
    for (auto& item : window.queueModel()->items()) {
        item.outputDirectory = outputs;
    }
    window.action("Start")->trigger();
    return QApplication::exec();
}

// Closes every message box that shows up, keeping its title and text in seen.
class BoxCloser : public QObject {
public:
    // Keeps a reference to seen, so the list must outlive this object; the tests declare it first
    // for that reason. Each box adds two entries, title and then text, and so a size of 2 means
    // exactly one box.
    explicit BoxCloser(QStringList& seen) {
        // A modal message box runs its own event loop, in which timers still fire. That lets this
        // slot close a box even while the code that opened it is waiting for the answer.
        connect(&poll, &QTimer::timeout, this, [&seen] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                // A box that was accepted can stay among the top-level widgets for a while,
                // hidden. Without the visibility check the next poll would record it a second
                // time.
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    seen << box->windowTitle() << box->text();
                    box->accept();
                }
            }
        });
        poll.start(5);
    }

private:
    QTimer poll;
};

// Fills the saved fields with values that a careless format would lose: names with accents, a
// fractional progress, times with milliseconds and two output files. The scene has a name but no
// scene object. The error text depends on the status, as does the encoding time, which is -1 for
// anything but a Completed item.
QueueItem sample(const QString& path, Orvanta::ItemStatus status) {
    QueueItem item;
    item.filePath = path;
    item.fileName = QFileInfo(path).fileName();
    // 1536 / 1024 = 1.5, which is where the "1.5 KB" expected further down comes from.
    item.fileSize = 1536;
    item.fileSizeText = Orvanta::QueueModel::sizeText(item.fileSize);
    item.sceneName = "H.264 \u00e9t\u00e9";
    item.outputDirectory = "/out/Jos\u00e9";
    item.outputPath = "/out/Jos\u00e9/a.mkv";
    item.status = status;
    item.progress = 42.5;
    item.errorMessage = status == Orvanta::Failed ? "Cannot open input file" : "";
    // 3723004 ms is 1 h 2 min 3 s and 4 ms, so rounding to whole seconds on the way through the
    // file would show.
    item.encodingTimeMs = status == Orvanta::Completed ? 3723004 : -1;
    item.outputFiles = {"/out/Jos\u00e9/a.mkv", "/out/Jos\u00e9/a.proxy.mp4"};
    item.startedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 250));
    item.finishedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 1, 2, 500));
    return item;
}

} // namespace

class QueueFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Path of the generated video, set once in initTestCase() and then only read.
    QString clip;
    // Path of this very executable, started again with --child for the crash test.
    QString self;

private slots:
    void initTestCase() {
        QVERIFY(work.isValid());
        // Comes before any test function makes a store or a window, because Qt Test runs
        // initTestCase() ahead of them all.
        prepareEnvironment(work.path());
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        Fixtures fixtures(QDir(work.path()).filePath("fixtures"));
        // 30 s at 25 frames per second are 750 frames, enough for the slowed child to be still
        // busy when it is killed. An empty path means the clip could not be made, and the check
        // below then ends the run before any case depends on it.
        clip = fixtures.make("long.mkv", {"-f", "lavfi", "-t", "30", "-i", "testsrc2=size=320x240:rate=25",
                                          "-c:v", "libx264", "-preset", "ultrafast"});
        QVERIFY(!clip.isEmpty());
        self = QCoreApplication::applicationFilePath();
    }

    void roundTripKeepsEveryField() {
        // Neither "round" nor "trip" exists yet, so save() has to create the missing folders
        // itself.
        QueueStore store(QDir(work.path()).filePath("round/trip/queue.json"));
        const QList<QueueItem> items = {sample("/in/a.mkv", Orvanta::Completed),
                                        sample("/in/Jos\u00e9 \u6620\u50cf.mov", Orvanta::Failed),
                                        sample("/in/c.mkv", Orvanta::Disabled)};
        QVERIFY(store.save(items));
        QVERIFY(!QFileInfo(QDir(work.path()).filePath("round/trip")).dir().entryList({"*.tmp"}).size());
        // The same store object reads back what it wrote. An empty problem is its sign that the
        // file was accepted; the damaged cases below expect the opposite.
        const QueueStore::Loaded loaded = store.load();
        QVERIFY(loaded.problem.isEmpty());
        QCOMPARE(loaded.items.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QueueItem& a = items[i];
            const QueueItem& b = loaded.items[i];
            QCOMPARE(b.filePath, a.filePath);
            QCOMPARE(b.fileName, a.fileName);
            // Compared with a fixed text rather than with the other item, so two equally empty
            // strings cannot pass.
            QCOMPARE(b.fileSizeText, QString("1.5 KB"));
            QCOMPARE(b.sceneName, a.sceneName);
            QVERIFY(!b.scene); // bound again by the scene list once the window reads it
            QCOMPARE(b.outputDirectory, a.outputDirectory);
            QCOMPARE(b.outputPath, a.outputPath);
            QCOMPARE(b.status, a.status);
            QCOMPARE(b.progress, a.progress);
            QCOMPARE(b.errorMessage, a.errorMessage);
            QCOMPARE(b.encodingTimeMs, a.encodingTimeMs);
            QCOMPARE(b.outputFiles, a.outputFiles);
            // Both times carry milliseconds (.250 and .500), so the comparison fails if the file
            // keeps whole seconds only.
            QCOMPARE(b.startedAt, a.startedAt);
            QCOMPARE(b.finishedAt, a.finishedAt);
        }
    }

    // Names that are no UTF-8, as the window's folder walk queues them, come back with their bytes; the
    // file says them as {"bytes": ...}.
    void roundTripKeepsTheBytesOfNames() {
        // The byte 0xE9 is an accented e in Latin-1. In UTF-8 it would open a three-byte sequence,
        // and the "." after it cannot continue one, so the name has no valid UTF-8 reading.
        const QByteArray input("/in/caf\xe9.mkv");
        const QByteArray folder("/out/d\xe9j\xe0");
        const QByteArray output = folder + "/caf\xe9.mkv";
        QueueItem item = sample(Orvanta::fileNameFromNative(input), Orvanta::Completed);
        item.outputDirectory = Orvanta::fileNameFromNative(folder);
        item.outputPath = Orvanta::fileNameFromNative(output);
        item.outputFiles = {item.outputPath};
        // Works on the encoded bytes in memory, without a store, so the form of the file can be
        // checked before it is decoded again.
        const QByteArray file = Orvanta::QueueFile::encode({item});
        QVERIFY2(file.contains("\"filePath\":{\"bytes\":\""), file.constData());
        const auto decoded = Orvanta::QueueFile::decode(file);
        QVERIFY2(decoded.ok(), qPrintable(decoded.status().text()));
        QCOMPARE(decoded.value().size(), 1);
        const QueueItem& back = decoded.value()[0];
        // Compared as native bytes, not as QString, because the bytes are what opens the file on
        // disk.
        QCOMPARE(Orvanta::nativeFileName(back.filePath), input);
        QCOMPARE(Orvanta::nativeFileName(back.outputDirectory), folder);
        QCOMPARE(Orvanta::nativeFileName(back.outputPath), output);
        QCOMPARE(back.outputFiles.size(), 1);
        QCOMPARE(Orvanta::nativeFileName(back.outputFiles[0]), output);
    }

    // Each row is damaged in another way: JSON that stops in the middle of a string, a version
    // other than 1, a status number outside the known ones, and an item without its path. The last
    // two are valid JSON, so they are caught only by checking the items.
    void damagedFilesAreSetAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut short") << QByteArray("{\"version\": 1, \"items\": [{\"filePath\": \"/a");
        QTest::newRow("another format") << QByteArray("{\"version\": 7, \"items\": []}");
        QTest::newRow("unknown status")
            << QByteArray("{\"version\": 1, \"items\": [{\"filePath\": \"/a\", \"status\": 9}]}");
        QTest::newRow("no path") << QByteArray("{\"version\": 1, \"items\": [{\"status\": 0}]}");
    }
    // The whole file is refused rather than the one bad item: load() returns no items, names a
    // problem and moves the file away with its content unchanged.
    void damagedFilesAreSetAside() {
        QFETCH(QByteArray, content);
        const QString path = QDir(work.path()).filePath("damaged/queue.json");
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Every row uses the same path, so the folder is emptied first; otherwise the file set
        // aside for the previous row would still lie there.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QueueStore::Loaded loaded = QueueStore(path).load();
        QVERIFY(!loaded.problem.isEmpty());
        QVERIFY(loaded.items.isEmpty());
        // The path must be free again, so that the next save does not overwrite the damaged file.
        QVERIFY(!QFile::exists(path));
        QFile aside(loaded.setAsidePath);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);
    }

    // What is not a regular file of a readable size is set aside unread, at once: a FIFO would never let the
    // window appear, /dev/zero would fill the memory.
    void queueFilesOfTheWrongKindAreSetAsideUnread_data() {
        // The first column selects what the test creates at the queue's path, and the second is
        // the whole problem text expected, compared exactly.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("fifo") << "fifo"
                              << "not a regular file";
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "not a regular file";
        QTest::newRow("folder") << "folder"
                                << "not a regular file";
        QTest::newRow("dangling link") << "dangling"
                                       << "No such file or directory";
        QTest::newRow("too large") << "large"
                                   << "larger than 256 MB";
    }
    void queueFilesOfTheWrongKindAreSetAsideUnread() {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        const QString folder = QDir(work.path()).filePath("kinds");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath("queue.json");
        if (kind == "fifo") {
            // Nobody ever writes to this FIFO, so a plain blocking open for reading would not
            // return. The kind of file has to be checked before it is opened.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "dangling") {
            // The target is never created. Looking at the path through the link therefore says
            // that nothing is there, although the link itself is.
            QVERIFY(QFile::link(QDir(folder).filePath("gone.json"), path));
        } else {
            QFile large(path);
            QVERIFY(large.open(QIODevice::WriteOnly));
            // One byte above the limit is the smallest size that has to be refused.
            QVERIFY(large.resize(QueueStore::MaxFileBytes + 1)); // sparse: no disk space, no time
        }
        QElapsedTimer clock;
        clock.start();
        const QueueStore::Loaded loaded = QueueStore(path).load();
        // The bound is generous, so a slow machine passes, while reading an endless source or a
        // very large file would stand out.
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(loaded.problem, problem);
        QVERIFY(loaded.items.isEmpty());
        QVERIFY(!loaded.setAsidePath.isEmpty());
        // exists() follows a link and is false for a dangling one. The second check is needed to
        // know that the link itself is gone from the path too.
        QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
        // The dangling link is still dangling after the move, so exists() alone would call it
        // lost.
        QVERIFY(QFileInfo(loaded.setAsidePath).exists() || QFileInfo(loaded.setAsidePath).isSymLink());
    }

    // Follows the unreadable file through the window: one message box, an empty queue, and a new
    // queue saved at the old path while the damaged file stays beside it under another name.
    void windowSaysSoAndStartsEmpty() {
        // Without an argument the store takes the default path, the same one the window uses. The
        // test plants the damaged file there before the window is made.
        QueueStore store;
        QDir().mkpath(QFileInfo(store.path()).absolutePath());
        QFile file(store.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not json");
        file.close();
        QStringList seen;
        BoxCloser closer(seen);
        {
            Orvanta::MainWindow window(recordingCore());
            window.show();
            // Runs the event loop until the box has been seen and closed, which gives one title
            // and one text.
            QTRY_COMPARE(seen.size(), 2);
            QCOMPARE(window.queueModel()->rowCount(), 0);
            window.addFiles({clip});
            window.saveQueue();
        }
        // By now the inner scope has ended and the window is gone, so the files are checked after
        // everything it does on closing.
        QCOMPARE(seen[0], QString("Saved Queue Unreadable"));
        QVERIFY2(seen[1].startsWith("The saved queue could not be read ("), qPrintable(seen[1]));
        QVERIFY(seen[1].contains("Orvanta starts with an empty queue.\n\nIt was set aside as:\n"));
        const QStringList aside = QFileInfo(store.path()).dir().entryList({"queue.json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(store.path()).dir().filePath(aside[0]));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("not json"));
        QCOMPARE(store.load().items.size(), 1); // the new queue is saved beside it
        QFile::remove(kept.fileName());
        QFile::remove(store.path());
    }

    // The child is killed, not closed, so nothing it would do on exit takes place. What the new
    // window finds is only what was already on disk at that moment.
    void killedMidBatchComesBackPending() {
        const QString outputs = QDir(work.path()).filePath("crash-out");
        QDir().mkpath(outputs);
        QueueStore store;
        // A queue left by an earlier case would be loaded by the child and add rows to the two it
        // queues itself.
        QFile::remove(store.path());
        QProcess child;
        // Lets the child's error output appear with the test's own, which helps when it fails to
        // start.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child shows a window as well, and with this platform it needs no display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(environment);
        child.start(self, {"--child", work.path(), clip, outputs});
        QVERIFY(child.waitForStarted());
        // Running, and saved while running: the first item is on its way.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Uses the decoder alone and not load(), because load() moves a file it cannot
                // read out of the way. That would take the queue from under the child, while here
                // a failed attempt is simply repeated until the time is up.
                const auto loaded = QueueStore::decode;
                QFile file(store.path());
                QList<QueueItem> items;
                QString error;
                return file.open(QIODevice::ReadOnly) && loaded(file.readAll(), items, error) &&
                       items.size() == 2 && items[0].status == Orvanta::Processing &&
                       !items[0].outputPath.isEmpty();
            },
            60000));
        // Has to be read before the kill, since QProcess gives 0 once the process has ended. The
        // number is part of the partial file's name checked below.
        const qint64 pid = child.processId();
        child.kill();
        QVERIFY(child.waitForFinished());
        // The killed run's placeholder and the partial file that says whose it is.
        QCOMPARE(
            QDir(outputs).entryList(QDir::Files),
            (QStringList{"long.mkv", QStringLiteral("long.mkv.%1@%2.partial")
                                         .arg(pid)
                                         .arg(QString::fromStdString(OutputFiles::currentOwner().host))}));

        // Declared before the closer, which writes into it, and in place before the window, whose
        // message would otherwise wait for someone to answer it.
        QStringList seen;
        BoxCloser closer(seen);
        Orvanta::MainWindow window(recordingCore());
        window.show();
        // The window says how many came back and which were cut off.
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[0], QString("Queue Restored"));
        QVERIFY2(seen[1].contains("2 items came back; 1 were interrupted") &&
                     seen[1].endsWith("\n\nlong.mkv"),
                 qPrintable(seen[1]));
        // Both rows are Pending now, the interrupted one as well as the one that never started.
        // The output path of the cut-off run is dropped, while the chosen folder and the scene's
        // name stay.
        auto& items = window.queueModel()->items();
        QCOMPARE(items.size(), 2);
        for (const QueueItem& item : items) {
            QCOMPARE(item.status, Orvanta::Pending);
            QCOMPARE(item.progress, 0.0);
            QVERIFY(item.outputPath.isEmpty());
            QCOMPARE(item.outputDirectory, outputs);
            QCOMPARE(item.sceneName, QString("recording"));
            QVERIFY(item.scene); // bound to the scene list again
        }
        // The recording core writes nothing, so all the killed run left was its empty placeholder and
        // partial.
        QCOMPARE(QDir(outputs).entryList(QDir::Files), QStringList());
        QFile::remove(store.path());
    }

    // Export from one window, import into another: inputs, scenes, folders and statuses come back; only the
    // selected rows go when some are selected.
    void exportAndImportRoundTrip() {
        // Serves only to remove a queue left at the default path, so that the first window starts
        // empty.
        QueueStore store;
        QFile::remove(store.path());
        const QString exported = QDir(work.path()).filePath("exported queue.json");
        {
            Orvanta::MainWindow window(recordingCore());
            window.addFiles({clip, clip, clip});
            auto& items = window.queueModel()->items();
            items[0].outputDirectory = "/out/Jos\u00e9";
            // The statuses are set by hand, without a run, so the three rows cover Pending,
            // Completed and Failed.
            window.queueModel()->setItemStatus(1, Orvanta::Completed, QString());
            items[1].outputPath = "/out/a.mkv";
            window.queueModel()->setItemStatus(2, Orvanta::Failed, "Cannot open input file");
            QVERIFY(window.exportQueue(exported));
            // Empties the queue after the export and saves it that way. Without this the second
            // window would load the three rows from the default path, and the import could not be
            // told from the restore.
            window.queueModel()->removeItems({0, 1, 2});
            window.saveQueue();
            // Waits for the save to end before the scope closes the window, so the next window
            // reads the empty queue.
            window.waitForSaves();
        }
        Orvanta::MainWindow window(recordingCore());
        QCOMPARE(window.queueModel()->rowCount(), 0);
        QVERIFY(window.importQueue(exported));
        const auto& items = window.queueModel()->items();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].filePath, clip);
        QCOMPARE(items[0].fileName, QFileInfo(clip).fileName());
        QCOMPARE(items[0].outputDirectory, QString("/out/Jos\u00e9"));
        QCOMPARE(items[0].status, Orvanta::Pending);
        QCOMPARE(items[0].sceneName, QString("recording"));
        QVERIFY(items[0].scene);
        QCOMPARE(items[0].fileSizeText, Orvanta::QueueModel::sizeText(QFileInfo(clip).size()));
        QCOMPARE(items[1].status, Orvanta::Completed);
        QCOMPARE(items[1].outputPath, QString("/out/a.mkv"));
        QCOMPARE(items[2].status, Orvanta::Failed);
        QCOMPARE(items[2].errorMessage, QString("Cannot open input file"));
        QCOMPARE(items[2].number, 3);
        // The selection alone.
        window.queueView()->selectRow(2);
        // Writes to the same file again. With one row selected the export holds that row alone,
        // while the first export, made with nothing selected, held all three.
        QVERIFY(window.exportQueue(exported));
        const auto read = Orvanta::QueueFile::read(exported);
        QVERIFY2(read.ok(), qPrintable(read.status().text()));
        const QList<QueueItem>& again = read.value();
        QCOMPARE(again.size(), 1);
        QCOMPARE(again[0].status, Orvanta::Failed);
        window.queueModel()->removeItems({0, 1, 2});
        // Leaves an empty queue at the default path for whatever runs next.
        window.saveQueue();
        window.waitForSaves();
    }

    void itemSpeed_data() {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<double>("mediaSeconds");
        QTest::addColumn<qint64>("wallMs");
        QTest::addColumn<QString>("text");
        // 250 frames in 2 s of wall time are 125.0 fps, and 10 s of media in 2 s are 5.00 times
        // real time.
        QTest::newRow("video") << qint64(250) << 10.0 << qint64(2000)
                               << "Speed: 125.0 fps \u00b7 5.00x real time";
        // Without frames the fps part and its separator are left out: 10 s of media in 4 s give
        // just 2.50x.
        QTest::newRow("audio only") << qint64(0) << 10.0 << qint64(4000) << "Speed: 2.50x real time";
        QTest::newRow("slower than real time")
            << qint64(25) << 1.0 << qint64(4000) << "Speed: 6.3 fps \u00b7 0.25x real time";
        // A wall time of zero gives an empty text, so there is never a division by it.
        QTest::newRow("nothing measured") << qint64(0) << 0.0 << qint64(0) << "";
    }
    void itemSpeed() {
        QFETCH(qint64, frames);
        QFETCH(double, mediaSeconds);
        QFETCH(qint64, wallMs);
        QTEST(Orvanta::ItemDetails::rateText({frames, mediaSeconds, 0, wallMs}), "text");
    }

    // A Failed item counts as finished whatever its progress. In the first row the four items
    // stand at 100, 100, 50 and 20, or 67.5 % on average. 60 s / 0.675 is 88.9 s in all, which
    // leaves 28.9 s, shown as 00:00:28.
    void overviewNumbers_data() {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QList<double>>("progress");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("lastRanMs"); // how long the last item has run; 0 for not started
        QTest::newRow("half way")
            << QList<int>{Orvanta::Completed, Orvanta::Failed, Orvanta::Processing, Orvanta::Processing}
            << QList<double>{100, 30, 50, 20} << qint64(60000)
            << "2 of 4 done \u00b7 1 failed \u00b7 Elapsed 00:01:00 \u00b7 ETA 00:00:28" // 67.5 % in a minute
            << qint64(0);
        // The average is 0.1 % after 5 s. An estimate from so little would mean nothing, so dashes
        // stand in its place.
        QTest::newRow("nothing measured yet")
            << QList<int>{Orvanta::Processing, Orvanta::Processing} << QList<double>{0, 0.2} << qint64(5000)
            << "0 of 2 done \u00b7 0 failed \u00b7 Elapsed 00:00:05 \u00b7 ETA --:--:--" << qint64(0);
        // Many short items done and a long one at 21 %: its own rate, 84 s for 21 %, says 316 s more.
        QTest::newRow("a long item last")
            << QList<int>{Orvanta::Completed, Orvanta::Completed, Orvanta::Completed, Orvanta::Processing}
            << QList<double>{100, 100, 100, 21} << qint64(100000)
            << "3 of 4 done \u00b7 0 failed \u00b7 Elapsed 00:01:40 \u00b7 ETA 00:05:16" << qint64(84000);
        // The average of 100 and 99.9 is 99.95 %, and 600 s / 0.9995 leaves only 0.3 s. That is
        // shown as one second, because work is still going on.
        QTest::newRow("nearly done, never zero")
            << QList<int>{Orvanta::Completed, Orvanta::Processing} << QList<double>{100, 99.9}
            << qint64(600000) << "1 of 2 done \u00b7 0 failed \u00b7 Elapsed 00:10:00 \u00b7 ETA 00:00:01"
            << qint64(0);
    }
    void overviewNumbers() {
        QFETCH(QList<int>, statuses);
        QFETCH(QList<double>, progress);
        QFETCH(qint64, elapsed);
        QFETCH(QString, text);
        QFETCH(qint64, lastRanMs);
        const QDateTime now = QDateTime::currentDateTime();
        QList<QueueItem> items;
        QList<int> rows;
        for (int i = 0; i < statuses.size(); ++i) {
            QueueItem item = sample("/in/x.mkv", Orvanta::ItemStatus(statuses[i]));
            item.progress = progress[i];
            items.append(item);
            rows.append(i);
        }
        // Sets the start back from the same now that is passed to of(), so the item's running time
        // is exactly the given one, however long the test takes.
        if (lastRanMs > 0) {
            items.last().startedAt = now.addMSecs(-lastRanMs);
        }
        // This row is in the list but not among the batch's rows, so neither the text nor the
        // total may count it.
        items.append(sample("/in/not-in-the-batch.mkv", Orvanta::Pending));
        const auto overview = Orvanta::BatchOverview::of(items, rows, elapsed, now);
        QCOMPARE(overview.text(false), text);
        QCOMPARE(overview.total, int(statuses.size()));
    }

    // The lines a run caused stay with its row until the next run, bounded; the details show them whole.
    void detailsOfAStoppedItemAndItsLog() {
        Orvanta::QueueModel model;
        model.addItems({sample("/in/a.mkv", Orvanta::Pending)});
        model.setItemStatus(0, Orvanta::Processing, QString());
        const QStringList lines{"Core: 2026-03-01 10:00:00.300 INFO Orvanta: opened a.mkv",
                                "FFmpeg: [h264 @ 0x1] error while decoding MB 3 4"};
        for (const QString& line : lines) {
            model.appendItemLog(0, line);
        }
        // Stopping by the user is stored as a Failed status with this message; the details below
        // turn the pair into "Stopped" with a reason.
        model.setItemStatus(0, Orvanta::Failed, "Cancelled by user");
        model.setItemOutputFiles(0, {"/out/Jos\u00e9/a.mkv", "/out/Jos\u00e9/a.proxy.mp4"});
        // A copy, so that fixed times can be set for the expected text while the model's own row
        // stays as it is.
        QueueItem item = model.items()[0];
        item.startedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 250));
        item.finishedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 1, 2, 500));
        // The times are cut to whole seconds, so 10:01:02.500 reads 10:01:02. The scene counts as
        // missing because sample() gives a name without a scene object. All values go into one
        // arg() call, which fills the places in a single pass and so leaves any percent sign
        // inside them alone.
        QCOMPARE(Orvanta::ItemDetails::text(item),
                 QString("Input: %1 (1.5 KB)\n"
                         "Scene: H.264 \u00e9t\u00e9 (missing)\n"
                         "Output directory: %2\n"
                         "Planned output files (none kept):\n  %3\n  %4\n"
                         "Status: Stopped\n"
                         "Reason: Cancelled by user\n"
                         "Started: 2026-03-01 10:00:00    Finished: 2026-03-01 10:01:02\n"
                         "\nLog of the run:\n%5\n%6\n")
                     .arg(QDir::toNativeSeparators("/in/a.mkv"), QDir::toNativeSeparators("/out/Jos\u00e9"),
                          QDir::toNativeSeparators("/out/Jos\u00e9/a.mkv"),
                          QDir::toNativeSeparators("/out/Jos\u00e9/a.proxy.mp4"), lines[0], lines[1]));

        // A copy to run again starts without them, and so does the row's next run.
        QVERIFY(Orvanta::QueueModel::resetCopy(model.items()[0]).logLines.isEmpty());
        for (int i = 0; i < Orvanta::ItemLog::MaxLines + 10; ++i) {
            model.appendItemLog(0, QString::number(i));
        }
        // With the two lines from before, MaxLines + 12 lines have been appended by now, and
        // MaxLines + 1 are held.
        QCOMPARE(model.items()[0].logLines.size(), Orvanta::ItemLog::MaxLines + 1);
        // The change to Processing marks the start of a new run and is what empties the log. The
        // earlier change to Failed had to leave it in place for the details.
        model.setItemStatus(0, Orvanta::Processing, QString());
        QVERIFY(model.items()[0].logLines.isEmpty());
    }
};

int main(int argc, char** argv) {
    // The count is checked before argv is read, because runChild() uses the arguments up to
    // argv[4]. Any other command line goes on to Qt Test, which reads its own options from it.
    if (argc >= 5 && QByteArray(argv[1]) == "--child") {
        return runChild(argc, argv);
    }
    QApplication app(argc, argv);
    QueueFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QueueFileTest.moc"

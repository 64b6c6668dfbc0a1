// The window's commands through their real actions, with batches on the recording core.
#include "engine/Fixtures.h"
#include "engine/RecordingClient.h"

#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/QueueView.h"
#include "engine/BatchProcessor.h"
#include "scene/SceneNodes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Orvanta::MainWindow;
using Orvanta::QueueModel;

namespace {

struct Box {
    QString title;
    QString text;
};

// Answers every message box that shows up, with the next of the given buttons (Ok/Yes by default).
class BoxAnswerer : public QObject {
public:
    BoxAnswerer() {
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(5);
    }
    QList<Box> boxes;
    QList<QMessageBox::StandardButton> answers;

private:
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) {
                continue;
            }
            boxes.append({box->windowTitle(), box->text()});
            QAbstractButton* button = nullptr;
            if (!answers.isEmpty()) {
                button = box->button(answers.takeFirst());
            }
            if (!button) {
                button = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(QMessageBox::Yes);
            }
            if (button) {
                button->click();
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) {
                menu->close();
            }
        }
    }
    QTimer timer;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    std::unique_ptr<Fixtures> fixtures;
    QString clip;
    QString longClip;
    QString outputs;
    std::shared_ptr<RecordingClient> core;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<BoxAnswerer> answerer;

    QueueModel& model() { return *window->queueModel(); }

    void add(int count, const QString& file) {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths.append(file);
        }
        window->addFiles(paths);
        for (auto& item : model().items()) {
            item.outputDirectory = outputs;
        }
    }

    void select(const QList<int>& rows) {
        window->queueView()->clearSelection();
        for (int r : rows) {
            window->queueView()->selectionModel()->select(model().index(r, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    void start() { window->action("Start")->trigger(); }

    bool waitForIdle() {
        return QTest::qWaitFor([this] { return !window->batchProcessor()->isRunning(); }, 60000);
    }

    QList<int> statuses() {
        QList<int> list;
        for (const auto& item : model().items()) {
            list.append(item.status);
        }
        return list;
    }

private slots:
    void initTestCase() {
        QVERIFY(work.isValid());
        qputenv("XDG_CONFIG_HOME", QDir(work.path()).filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", QDir(work.path()).filePath("share").toUtf8());
        qputenv("LOCALAPPDATA", QDir(work.path()).filePath("data").toUtf8());
        QDir().mkpath(QDir(work.path()).filePath("data/QuorvexPro"));
        QFile scenes(QDir(work.path()).filePath("data/QuorvexPro/scenes.json"));
        QVERIFY(scenes.open(QIODevice::WriteOnly));
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
        clip = fixtures->make("clip.mkv", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=160x120:rate=25", "-c:v",
                                           "libx264", "-preset", "ultrafast"});
        longClip = fixtures->make("long.mkv", {"-f", "lavfi", "-t", "30", "-i", "testsrc2=size=320x240:rate=25",
                                               "-c:v", "libx264", "-preset", "ultrafast"});
        QVERIFY(!clip.isEmpty() && !longClip.isEmpty());
        outputs = QDir(work.path()).filePath("out");
    }

    void init() {
        QDir(outputs).removeRecursively();
        QDir().mkpath(outputs);
        core = std::make_shared<RecordingClient>();
        core->hasSceneStore = true;
        auto scene = std::make_shared<QuorvexPro::SceneInfo>();
        scene->name = "recording";
        scene->nodes = {{SceneNodes::Output, {{SceneNodes::Container, "matroska"}, {SceneNodes::Extension, "mkv"}}}};
        core->storeScenes = {scene};
        answerer = std::make_unique<BoxAnswerer>();
        window = std::make_unique<MainWindow>(core);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() {
        const QString queueFile = window->queueStore().path();
        window.reset();
        answerer.reset();
        // Each case starts with an empty queue; the window would otherwise bring back the last one's.
        QFile::remove(queueFile);
    }

    void onlyPendingAndFailedSelectedItemsRun() {
        add(4, clip);
        model().setItemStatus(1, Orvanta::Completed, QString());
        model().setItemStatus(2, Orvanta::Failed, "earlier");
        select({0, 1, 2});
        start();
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Batch Complete"));
        QCOMPARE(answerer->boxes[0].text, QString("Batch processing complete.\n\nSuccessful: 2\nFailed: 0"));
        QCOMPARE(statuses(), (QList<int>{Orvanta::Completed, Orvanta::Completed, Orvanta::Completed, Orvanta::Pending}));
        QCOMPARE(core->opens, 2);
    }

    void withoutSelectionFailedItemsRunAgain() {
        add(2, clip);
        model().setItemStatus(0, Orvanta::Failed, "x");
        model().setItemStatus(1, Orvanta::Failed, "y");
        select({});
        start();
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(statuses(), (QList<int>{Orvanta::Completed, Orvanta::Completed}));
    }

    void missingOutputDirectoryStopsEverything() {
        add(2, clip);
        model().items()[1].outputDirectory.clear();
        start();
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Missing Output Directory"));
        QCOMPARE(answerer->boxes[0].text, QString("Item \"clip.mkv\" has no output directory set."));
        QVERIFY(!window->batchProcessor()->isRunning());
        QCOMPARE(statuses(), (QList<int>{Orvanta::Pending, Orvanta::Pending}));
        QCOMPARE(core->opens, 0);
    }

    void answeringNoToCreateDirectoryStartsNothing() {
        add(1, clip);
        const QString missing = QDir(outputs).filePath("new/folder");
        model().items()[0].outputDirectory = missing;
        answerer->answers = {QMessageBox::No};
        start();
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Create Output Directory?"));
        QCOMPARE(answerer->boxes[0].text,
                 QString("The output directory does not exist for \"clip.mkv\":\n%1\n\nDo you want to create it?").arg(missing));
        QVERIFY(!QFile::exists(missing));
        QCOMPARE(statuses(), QList<int>{Orvanta::Pending});
    }

    void stopReturnsItemsNeverStartedToPending() {
        add(3, longClip);
        start();
        QTRY_VERIFY(model().items()[0].progress >= 2);
        window->action("Stop")->trigger();
        QVERIFY(!window->action("Stop")->isEnabled());
        QVERIFY(waitForIdle());
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].text, QString("Batch processing complete.\n\nSuccessful: 0\nFailed: 3"));
        QCOMPARE(model().items()[0].status, Orvanta::Failed);
        QCOMPARE(model().items()[0].errorMessage, QString("Cancelled by user"));
        QCOMPARE(model().items()[1].status, Orvanta::Pending);
        QCOMPARE(model().items()[2].status, Orvanta::Pending);
        QVERIFY(model().items()[2].outputPath.isEmpty());
    }

    void closingDuringABatchWaitsForItsEnd() {
        add(2, longClip);
        start();
        QTRY_VERIFY(model().items()[0].progress >= 2);
        answerer->answers = {QMessageBox::Yes};
        QVERIFY(!window->close());
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!window->batchProcessor()->isRunning());
        QCOMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Batch Running"));
        QVERIFY(QDir(outputs).isEmpty());
    }

    void rightClickOnAnUnselectedRowSelectsItAlone() {
        add(4, clip);
        select({0, 1});
        const QRect cell = window->queueView()->visualRect(model().index(3, 1));
        window->onQueueContextMenu(cell.center());
        QCOMPARE(window->queueView()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window->queueView()->selectionModel()->selectedRows()[0].row(), 3);
    }

    void pasteSkipsRowsThatAreGone() {
        add(3, clip);
        select({1, 2});
        QTest::keySequence(window.get(), QKeySequence::Copy);
        select({2});
        window->onRemoveSelected();
        QCOMPARE(model().rowCount(), 2);
        QTest::keySequence(window.get(), QKeySequence::Paste);
        QCOMPARE(model().rowCount(), 3);
        QCOMPARE(model().items()[2].number, 3);
        QCOMPARE(window->queueView()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window->queueView()->selectionModel()->selectedRows()[0].row(), 2);
    }

    void invalidFileIsReportedAndTheOthersAdded() {
        window->addFiles({clip, "/no/such/file.mkv", clip});
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes[0].title, QString("Invalid File"));
        QCOMPARE(answerer->boxes[0].text,
                 QString("Cannot read file: file.mkv\nThe file does not exist or is not accessible."));
        QCOMPARE(model().rowCount(), 2);
        QCOMPARE(model().items()[0].sceneName, QString("recording"));
        QCOMPARE(model().items()[0].fileSizeText, QueueModel::sizeText(QFileInfo(clip).size()));
    }

    void toolbarAndShortcuts() {
        QCOMPARE(window->windowTitle(), QString("Orvanta"));
        QCOMPARE(window->action("Add Files")->shortcut(), QKeySequence("Ctrl+O"));
        QCOMPARE(window->action("Duplicate")->shortcut(), QKeySequence("Ctrl+D"));
        QCOMPARE(window->action("Start")->shortcut(), QKeySequence("Ctrl+Return"));
        QCOMPARE(window->action("Stop")->shortcut(), QKeySequence("Ctrl+."));
        QCOMPARE(window->action("Start")->toolTip(), QString("Start processing the batch queue"));
        QVERIFY(!window->action("Start")->icon().isNull());
        QVERIFY(!window->action("Start")->isEnabled()); // empty queue
        add(1, clip);
        QVERIFY(window->action("Start")->isEnabled());
        QVERIFY(!window->action("Stop")->isEnabled());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"

// The scene list against the reference core's real scene store and a scene file in a temporary folder.
#include "SceneFileFixture.h"
#include "engine/RecordingClient.h"

#include "access/CoreLoader.h"
#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/SceneDelegate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Orvanta::QueueModel;
using Orvanta::SceneDelegate;

namespace {

// Sets only the file and scene names and leaves the scene pointer to be bound by the delegate, so
// the tests can tell a name that was merely stored from one that was found in the list.
Orvanta::QueueItem item(const QString& sceneName) {
    Orvanta::QueueItem i;
    i.fileName = "clip.mkv";
    i.sceneName = sceneName;
    return i;
}

} // namespace

// Each test builds its own model and delegate over one shared core and one scene file. Most call
// tryRefreshScenes() to reload at once; the first two go through the delayed path, by notices or
// by the file watch. Scene names are read back from column 2 of the model, where a name without a
// scene shows as "(missing)".
class SceneDelegateTest : public QObject {
    Q_OBJECT

    SceneFileFixture sceneFile;
    std::shared_ptr<QuorvexPro::IClient> core;

    QString path() const { return sceneFile.path(); }
    // A failed QVERIFY leaves only this helper, but it still marks the running test as failed.
    void write(const QStringList& names) { QVERIFY(sceneFile.rewrite(names)); }
    QStringList listed(const SceneDelegate& delegate) { return sceneNames(delegate.scenes()); }

private slots:
    void initTestCase() {
        // Set before the core starts and before a window is built, so that lookups of the XDG
        // folders land under the fixture's folder and not in the user's own settings.
        qputenv("XDG_CONFIG_HOME", QDir(sceneFile.folder()).filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", QDir(sceneFile.folder()).filePath("share").toUtf8());
        QVERIFY(sceneFile.start(REFCORE_HOME));
        core = sceneFile.core;
    }

    // Runs before each test and undoes the renames and deletions of the one before, so every test
    // starts from Alpha at index 0 and Beta at index 1.
    void init() { write({"Alpha", "Beta"}); }

    void threeNoticesGiveOneRefreshAfterTheLast() {
        QueueModel model;
        SceneDelegate delegate(core, &model);
        // The list is filled by the constructor alone. The spy is attached afterwards, so this
        // first load is not counted.
        QCOMPARE(listed(delegate), (QStringList{"Alpha", "Beta"}));
        QSignalSpy refreshed(&delegate, &SceneDelegate::scenesRefreshed);
        QElapsedTimer clock;
        delegate.onSceneFileChanged(path());
        QTest::qWait(100);
        delegate.onSceneDirChanged(QFileInfo(path()).absolutePath());
        QTest::qWait(100);
        delegate.onSceneFileChanged(path());
        // Timing starts at the third notice, since each notice must restart the wait. The check at
        // 400 ms comes about 600 ms after the first notice and must still find no refresh.
        clock.start();
        QTest::qWait(400);
        QCOMPARE(refreshed.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 2000);
        // The 20 ms allow for a timer that fires slightly early.
        QVERIFY(clock.elapsed() >= SceneDelegate::DebounceMs - 20);
        // Waits on to show that the two earlier notices bring no refresh of their own.
        QTest::qWait(600);
        QCOMPARE(refreshed.size(), 1);
    }

    void aChangedFileIsSeenWithoutANotice() {
        QueueModel model;
        SceneDelegate delegate(core, &model);
        QSignalSpy refreshed(&delegate, &SceneDelegate::scenesRefreshed);
        write({"Alpha", "Beta", "Gamma"});
        // One write can raise more than one file notice, so at least one refresh is asked for, not
        // exactly one.
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.size() >= 1, 5000);
        QCOMPARE(listed(delegate), (QStringList{"Alpha", "Beta", "Gamma"}));
    }

    void renamedSceneLeavesItemsMissingAndNamelessItemsGetTheFirst() {
        QueueModel model;
        model.addItems({item("Alpha")});
        SceneDelegate delegate(core, &model);
        QCOMPARE(QString::fromStdString(model.items()[0].scene->name), QString("Alpha"));
        // Added after the delegate exists, so these two are bound by the refresh below and not by
        // its constructor.
        model.addItems({item(""), item("Beta")});
        write({"Alpha 2", "Beta"});
        delegate.tryRefreshScenes();
        // Item 0 loses its scene but keeps the name Alpha, and does not fall back to another
        // entry. Only the item with an empty name takes the first one, here "Alpha 2".
        QVERIFY(!model.items()[0].scene);
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("Alpha (missing)"));
        QCOMPARE(model.items()[1].sceneName, QString("Alpha 2"));
        QCOMPARE(QString::fromStdString(model.items()[2].scene->name), QString("Beta"));
    }

    void namesDifferingInCaseDoNotMatch() {
        QueueModel model;
        model.addItems({item("alpha")});
        SceneDelegate delegate(core, &model);
        QVERIFY(!model.items()[0].scene);
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("alpha (missing)"));
    }

    void deletingTheFileEmptiesTheListAndDisablesStart() {
        Orvanta::MainWindow window(core);
        // Any existing file will do as queue input. It is added without a scene name and gets the
        // first scene, which is why "Alpha (missing)" is expected at the end.
        window.addFiles({path()});
        QVERIFY(window.action("Start")->isEnabled());
        QFile::remove(path());
        window.sceneDelegate()->tryRefreshScenes();
        QVERIFY(window.sceneDelegate()->scenes().empty());
        QVERIFY(!window.action("Start")->isEnabled());
        QVERIFY(!window.queueModel()->items()[0].scene);
        QCOMPARE(window.queueModel()->data(window.queueModel()->index(0, 2)).toString(),
                 QString("Alpha (missing)"));
    }

    void aFailingCoreLeavesTheListAsItWas() {
        auto failing = std::make_shared<RecordingClient>();
        failing->hasSceneStore = true;
        failing->storeScenes = {std::make_shared<QuorvexPro::SceneInfo>(QuorvexPro::SceneInfo{"Kept", {}})};
        QueueModel model;
        SceneDelegate delegate(failing, &model);
        QCOMPARE(listed(delegate), QStringList{"Kept"});
        // A failed load differs from a deleted file: the old list stays and no refresh is
        // announced, whereas deletion empties it.
        failing->loadResult = -1;
        QSignalSpy refreshed(&delegate, &SceneDelegate::scenesRefreshed);
        delegate.tryRefreshScenes();
        QCOMPARE(listed(delegate), QStringList{"Kept"});
        QCOMPARE(refreshed.size(), 0);
        // The second kind of failure, a core that offers no scene store, must keep the list as
        // well.
        failing->hasSceneStore = false;
        delegate.tryRefreshScenes();
        QCOMPARE(listed(delegate), QStringList{"Kept"});
    }

    void committingBindsTheChoiceThroughTheModel() {
        QueueModel model;
        model.addItems({item("Alpha")});
        SceneDelegate delegate(core, &model);
        QWidget parent;
        QWidget* editor = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 2));
        auto* combo = editor->findChild<QComboBox*>("sceneCombo");
        QVERIFY(combo);
        QSignalSpy refreshed(&delegate, &SceneDelegate::scenesRefreshed);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        {
            // Only the commit may bind, not the box's own change.
            const QSignalBlocker blocker(combo);
            // Index 1 is Beta. With the box's signals blocked the model must stay untouched until
            // setModelData() is called.
            combo->setCurrentIndex(1);
        }
        QCOMPARE(changed.size(), 0);
        delegate.setModelData(editor, &model, model.index(0, 2));
        QCOMPARE(model.items()[0].sceneName, QString("Beta"));
        // Compares the pointers, not the names: the item must hold the delegate's own entry.
        QVERIFY(model.items()[0].scene == delegate.scenes()[1]);
        QVERIFY(changed.size() > 0);
        QCOMPARE(refreshed.size(), 0);
        // Without a chosen entry nothing is written.
        changed.clear();
        {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(-1);
        }
        delegate.setModelData(editor, &model, model.index(0, 2));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(model.items()[0].sceneName, QString("Beta"));
        delete editor;
    }

    void anOpenEditorKeepsItsSelection() {
        QueueModel model;
        model.addItems({item("Beta")});
        SceneDelegate delegate(core, &model);
        QWidget parent;
        QWidget* editor = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 2));
        delegate.setEditorData(editor, model.index(0, 2));
        auto* combo = editor->findChild<QComboBox*>("sceneCombo");
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), QString("Beta"));
        // The open box is refilled in file order, so Gamma comes first, while the selection
        // follows the name Beta.
        write({"Gamma", "Beta", "Alpha"});
        delegate.tryRefreshScenes();
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QString("Gamma"));
        QCOMPARE(combo->currentText(), QString("Beta"));
        // Choosing an entry binds the item at once.
        combo->setCurrentIndex(0);
        QCOMPARE(model.items()[0].sceneName, QString("Gamma"));
        write({"Alpha"});
        delegate.tryRefreshScenes();
        // Gamma, bound just above, is gone from the file. The box selects nothing rather than
        // moving to Alpha, and the placeholder carries the lost name.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->placeholderText(), QString("Gamma (missing)"));
        delete editor;
    }
};

// Supplies the application object that the widgets in these tests need.
QTEST_MAIN(SceneDelegateTest)
#include "SceneDelegateTest.moc"

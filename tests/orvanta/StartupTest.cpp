/*
 * Runs the window program's start-up inside the test process, with test cores and a fake
 * environment store, and checks which message boxes and windows appear and what they hold.
 * Startup::run blocks while a box or window is open, so each test first creates a StartupWatcher
 * or WindowDriver, whose timer fires in that running event loop, answers the boxes and closes the
 * window. What these helpers recorded is compared after run has returned. Other tests start the
 * program a second time, or use SingleInstance directly, to check how files reach a window that is
 * already open and who may claim its folder. Runtime and data folders point to temporary places.
 */
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "app/QueueModel.h"
#include "app/SingleInstance.h"

#include "support/FakeEnvironmentStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestCores.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A copy of what the box showed, since the box itself may be gone by the time the test compares.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

// Watches for the first message box or main window that start-up shows, records it and closes it.
class StartupWatcher : public QObject {
public:
    // Must exist before Startup::run is called: from then on only the event loop gets control, and
    // the timer is what closes the box or window that run waits for.
    StartupWatcher() {
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(10);
    }

    std::optional<SeenBox> box; // the first box
    QStringList laterBoxes;     // titles of the boxes after it
    QString windowTitle;
    QSize windowSize;
    bool windowHadClient = false;

private:
    // Deals with at most one widget per call and leaves the rest to the next one, 10 ms later.
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* message = qobject_cast<QMessageBox*>(widget)) {
                if (box) {
                    laterBoxes.append(message->windowTitle());
                } else {
                    box = SeenBox{message->windowTitle(), message->text(), message->icon(),
                                  int(message->buttons().size())};
                }
                // Needs a box with an Ok button, since button() returns null for one that it does
                // not have.
                message->button(QMessageBox::Ok)->click();
                // The click may close or delete widgets that are still in the copied list, so the
                // loop does not go on.
                return;
            }
            if (auto* window = qobject_cast<Orvanta::MainWindow*>(widget)) {
                // Give the window a few rounds to show its start-up notice before closing it.
                if (++windowPolls < 5) {
                    continue;
                }
                // Taken before close(), because closing the window lets run return and the window
                // need not exist after that.
                windowTitle = window->windowTitle();
                windowSize = window->size();
                windowHadClient = window->client() != nullptr;
                window->close();
                return;
            }
        }
    }
    QTimer timer;
    int windowPolls = 0;
};

// An upper limit for a step that never gets done, not a delay: a step that is done ends the wait
// at once.
constexpr int HandOverWaitMs = 30000;

// Drives the window that start-up shows: answers its message boxes, calls step until it says it is done (or
// gives up after HandOverWaitMs, for the asserts to tell), closes the window and keeps what its queue held.
class WindowDriver : public QObject {
public:
    // step runs again every 10 ms until it returns true, so it must be quick, and anything it
    // starts has to be guarded against starting twice.
    explicit WindowDriver(std::function<bool(Orvanta::MainWindow&)> stepFunction)
        : step(std::move(stepFunction)) {
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(10);
        // The clock starts here and not when the window appears, so the time that start-up itself
        // takes counts towards the limit.
        clock.start();
    }

    QStringList queued; // the queue's files when the window closed
    QStringList boxes;  // titles of the message boxes answered

private:
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Boxes are looked for among all widgets before any window is touched, so step never
            // runs while a message box is visible.
            if (auto* message = qobject_cast<QMessageBox*>(widget); message && message->isVisible()) {
                boxes.append(message->windowTitle());
                message->button(QMessageBox::Ok)->click();
                return;
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<Orvanta::MainWindow*>(widget);
            // step comes first in the condition, so it is called in each round with a visible
            // window, even after the time is up. If the limit ends the wait, the queue is recorded
            // as it stands and the test's comparison fails.
            if (window && window->isVisible() && (step(*window) || clock.elapsed() > HandOverWaitMs)) {
                for (const Orvanta::QueueItem& item : window->queueModel()->items()) {
                    queued.append(item.filePath);
                }
                window->close();
                return;
            }
        }
    }
    std::function<bool(Orvanta::MainWindow&)> step;
    QTimer timer;
    QElapsedTimer clock;
};

// lstat looks at the path itself and does not follow a link, so a link cannot pass with the mode
// of its target. -1 means that the path could not be examined; it equals no real mode.
int permissions(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Media files, a folder of them with a subfolder and a file that is no media, and where the queue is kept: a
// fresh queue for each case, so that no case sees another's rows.
struct LaunchFolder {
    QTemporaryDir root;
    // Filled in the constructor, because the value depends on the path of root.
    std::optional<ScopedEnvironment> dataHome;

    LaunchFolder() {
        // The files hold no real media: the cases that use them only fill the queue and convert
        // nothing, so the names decide which are taken.
        for (const char* name : {"clip.mp4", "folder/b.mkv", "folder/sub/A.mov", "folder/notes.txt"}) {
            const QString path = file(name);
            QDir().mkpath(QFileInfo(path).path());
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write("not decoded here");
        }
        dataHome.emplace("XDG_DATA_HOME", file("share").toStdString());
        // The session's runtime folder, as the system makes it.
        QDir().mkpath(file("run"));
        ::chmod(QFile::encodeName(file("run")).constData(), 0700);
    }
    QString file(const QString& name) const { return QDir(root.path()).filePath(name); }
    // What the queue holds after the clip and the folder: the folder's media files, by name, without the
    // notes.
    QStringList queuedClipAndFolder() const {
        // Expects folder/b.mkv before folder/sub/A.mov. Sorting by bare file names would put A.mov
        // first, so the order also shows that the subfolder's path counts.
        return {file("clip.mp4"), file("folder/b.mkv"), file("folder/sub/A.mov")};
    }
    // Must be the folder that the started program works out for itself from the XDG_RUNTIME_DIR
    // set in startOrvanta; otherwise the two would never meet.
    QString instanceFolder() const { return file("run/org.orvanta.Orvanta"); }
};

// The window program itself, as a second one started while a window is open.
QProcess* startOrvanta(const LaunchFolder& folder, const QStringList& arguments) {
    // The caller owns the process. The function does not wait for it, so that the test's event
    // loop stays free to answer it.
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", folder.file("run"));
    process->setProcessEnvironment(environment);
    // Relative arguments are meant from this folder. The test process has another one, so a path
    // that was passed on unresolved would not be found.
    process->setWorkingDirectory(folder.root.path());
    // Error messages of the second program appear in the test's own output.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(ORVANTA_WINDOW), arguments);
    return process;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

    QTemporaryDir localData;

private slots:
    void initTestCase() {
        // No scene file: the window greets with its "No Scenes Available" notice.
        qputenv("LOCALAPPDATA", localData.path().toUtf8());
        // The window keeps its queue under the data folder; never the user's own.
        qputenv("XDG_DATA_HOME", QDir(localData.path()).filePath("share").toUtf8());
        // Nor does it hand its files to a window the user has open.
        const QString runtime = QDir(localData.path()).filePath("run");
        // The folder must exist with mode 0700 before the variable names it, as a runtime folder
        // belongs to its user alone.
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }

    // A null core means that no home is given through the environment. For stored, null and empty
    // differ: null is a store without the value, while QString("") is a stored value that is
    // empty.
    void failures_data() {
        QTest::addColumn<QString>("core");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode");

        QTest::newRow("empty home")
            << QString() << QString("")
            << "Unable to load Quorvex Pro.\n\nPlease make sure the QUORVEXPRO_HOME "
               "environment variable is set to the directory where the library is located."
            << -1;
        const QString loadText =
            "Unable to load the Quorvex Pro library.\n\nPlease verify that the Core library and "
            "its dependencies are installed correctly.";
        // The files the loader tried and the loader's own reason.
        const auto loadFailure = [&](const char* core, const QString& reason) {
            // The %1 in a reason stands for the core's home, which is only known at run time.
            const QString home = QString::fromStdString(testCoreHome(core));
            return loadText + "\n\nTried: " + home + "/libquorvexpro.so, then " + home +
                   "/quorvexpro\nReason: " + reason.arg(home);
        };
        // With no file under either name, the reason speaks of the second one. In the next two
        // rows libquorvexpro.so exists but cannot be used, and the reason speaks of that file.
        QTest::newRow("no library") << "does-not-exist" << QString()
                                    << loadFailure(
                                           "does-not-exist",
                                           "%1/quorvexpro: cannot open shared object file: No such file or "
                                           "directory")
                                    << -1;
        QTest::newRow("not a library")
            << "notalibrary" << QString() << loadFailure("notalibrary", "%1/libquorvexpro.so: file too short")
            << -1;
        QTest::newRow("no createInstance")
            << "nofactory" << QString()
            << loadFailure("nofactory", "%1/libquorvexpro.so: undefined symbol: createInstance") << -1;
        QTest::newRow("null factory")
            << "nullfactory" << QString() << "Unable to create a Quorvex Pro instance." << -1;
        QTest::newRow("throwing factory")
            << "throwingfactory" << QString() << "Unable to create a Quorvex Pro instance." << -1;
        // The only row whose exit code is not -1: the result of init is passed on as it is.
        QTest::newRow("init -5") << "initfails" << QString() << "Quorvex Pro initialization failed." << -5;
        // The path is refused for being relative, so the text has no "Tried" line and goes
        // straight to the reason.
        QTest::newRow("relative stored home")
            << QString() << QString("testcores/good")
            << loadText +
                   "\n\nReason: the core's home \"testcores/good\" (QUORVEXPRO_HOME) is a relative path; it "
                   "must name a folder from its root."
            << -1;
        QTest::newRow("event throws at start") << "throwingevent" << QString()
                                               << "Quorvex Pro initialization failed.\n\nThe core raised an "
                                                  "exception: test core refuses the event "
                                                  "\"errorLogWindow\""
                                               << -1;
    }

    void failures() {
        QFETCH(QString, core);
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QFETCH(int, exitCode);

        // Null is turned into nullptr and nullopt below, so that a missing value stays different
        // from an empty one.
        const std::string home = core.isNull() ? std::string() : testCoreHome(core.toStdString());
        ScopedCoreHome environment(core.isNull() ? nullptr : home.c_str());
        const FakeEnvironmentStore store(stored.isNull() ? std::nullopt
                                                         : std::optional(stored.toStdString()));
        StartupWatcher watcher;

        // Returns only once the watcher has clicked the error box away.
        const int result = Orvanta::Startup::run(*qApp, store);

        QCOMPARE(result, exitCode);
        QVERIFY(watcher.box.has_value());
        QCOMPARE(watcher.box->title, QString("Orvanta"));
        QCOMPARE(watcher.box->text, text);
        QCOMPARE(watcher.box->icon, QMessageBox::Critical);
        QCOMPARE(watcher.box->buttons, 1);
        // After the error no main window may have opened.
        QVERIFY(watcher.windowTitle.isEmpty());
    }

    void unsetEnvironmentFallsThroughToTheStore() {
        // An empty value, not a null pointer: an empty variable has to count as none, so that the
        // home comes from the store.
        ScopedCoreHome environment("");
        const FakeEnvironmentStore store(testCoreHome("good"));
        StartupWatcher watcher;
        QCOMPARE(Orvanta::Startup::run(*qApp, store), 0);
        QCOMPARE(watcher.windowTitle, QString("Orvanta"));
    }

    void windowOpensEvenWhenErrorLogWindowFails() {
        ScopedCoreHome environment(testCoreHome("eventfails"));
        StartupWatcher watcher;
        QCOMPARE(Orvanta::Startup::run(*qApp, FakeEnvironmentStore()), 0);
        // The watcher keeps the first box, so this also shows that the failed event brought up no
        // box before the notice about scenes.
        QVERIFY(watcher.box.has_value());
        QCOMPARE(watcher.box->title, QString("No Scenes Available"));
        QCOMPARE(watcher.box->text,
                 QString("No scenes available. Please create a scene using the \"+\" button in "
                         "each queue item's Scene column."));
        QCOMPARE(watcher.windowTitle, QString("Orvanta"));
        // 1000 x 600, shrunk only on a screen smaller than that (the offscreen platform's is 800 x 600).
        const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
        if (available.width() >= 1000 && available.height() >= 600) {
            QCOMPARE(watcher.windowSize, QSize(1000, 600));
        } else {
            QVERIFY(watcher.windowSize.width() <= available.width() &&
                    watcher.windowSize.height() <= available.height());
        }
        QVERIFY(watcher.windowHadClient);
        // The test sets neither name itself, so they show what run has set.
        QCOMPARE(QCoreApplication::organizationName(), QString("QRVX"));
        QCOMPARE(QCoreApplication::applicationName(), QString("Orvanta"));
    }

    void fileArgumentsAreQueuedAsAddFilesAndAddFolderDo() {
        ScopedCoreHome environment(testCoreHome("good"));
        const LaunchFolder folder;
        Orvanta::StartupOptions options;
        options.paths = {folder.file("clip.mp4"), folder.file("folder")};
        // Three rows are the clip and the two media files of the folder. The exact comparison
        // below would also notice a wrongly queued notes.txt.
        WindowDriver driver([](Orvanta::MainWindow& window) { return window.queueModel()->rowCount() >= 3; });

        QCOMPARE(Orvanta::Startup::run(*qApp, FakeEnvironmentStore(), options, folder.instanceFolder()), 0);

        QCOMPARE(driver.queued, folder.queuedClipAndFolder());
        QCOMPARE(QGuiApplication::desktopFileName(), QString("org.orvanta.Orvanta"));
    }

    void aLaterOrvantaHandsItsFilesToTheOpenWindow() {
        ScopedCoreHome environment(testCoreHome("good"));
        const LaunchFolder folder;
        // Declared before the driver, whose step refers to them. Destroying a QProcess kills a
        // program that is still running, so one that opened its own window does not outlive the
        // test.
        std::unique_ptr<QProcess> withFiles;
        std::unique_ptr<QProcess> withoutFiles;
        WindowDriver driver([&](Orvanta::MainWindow& window) {
            // step is called again and again; the pointer is set in the first round, so each
            // program is started only once.
            if (!withoutFiles) {
                // Relative to the later one's folder, which is not the open window's.
                withoutFiles.reset(startOrvanta(folder, {}));
                withFiles.reset(startOrvanta(folder, {"clip.mp4", "folder"}));
            }
            const bool ended =
                withFiles->state() == QProcess::NotRunning && withoutFiles->state() == QProcess::NotRunning;
            // One that did not hand over opens a window of its own and waits: the asserts below say so.
            return ended && window.queueModel()->rowCount() >= 3;
        });

        // While this call runs, its event loop serves both sides: it takes in the files from the
        // later programs and calls the driver's step.
        QCOMPARE(Orvanta::Startup::run(*qApp, FakeEnvironmentStore(), {}, folder.instanceFolder()), 0);

        // Ending normally with 0 is what a program does that handed over its files instead of
        // opening a window.
        QCOMPARE(withFiles->exitStatus(), QProcess::NormalExit);
        QCOMPARE(withFiles->exitCode(), 0);
        QCOMPARE(withoutFiles->exitCode(), 0);
        QCOMPARE(driver.queued, folder.queuedClipAndFolder());
        // Only its user may reach the socket: the folder is the user's alone.
        QCOMPARE(permissions(folder.instanceFolder()), 0700);
    }

    void newWindowOpensBesideTheOpenOne() {
        ScopedCoreHome environment(testCoreHome("good"));
        const LaunchFolder folder;
        // Stands in for a window that is already open: it holds the claim and listens, and records
        // what it is sent, without any real window.
        Orvanta::SingleInstance open(folder.instanceFolder());
        QCOMPARE(open.claim(), Orvanta::SingleInstance::Role::First);
        QVERIFY(open.listen());
        QStringList handedOver;
        connect(&open, &Orvanta::SingleInstance::pathsReceived, this,
                [&](const QStringList& paths) { handedOver += paths; });
        Orvanta::StartupOptions options;
        // With this option the files must go into the new window's queue although another instance
        // is listening. The two checks at the end show both halves: the clip is queued here and
        // nothing arrived there.
        options.newWindow = true;
        options.paths = {folder.file("clip.mp4")};
        WindowDriver driver([](Orvanta::MainWindow& window) { return window.queueModel()->rowCount() >= 1; });

        QCOMPARE(Orvanta::Startup::run(*qApp, FakeEnvironmentStore(), options, folder.instanceFolder()), 0);

        QCOMPARE(driver.queued, QStringList{folder.file("clip.mp4")});
        QVERIFY(handedOver.isEmpty());
    }

    // A folder with too wide a mode can be put right and still be claimed. A link or a plain file
    // in its place is refused instead.
    void theLockFolderIsTheUsersAlone_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("role");
        QTest::newRow("missing") << "missing" << int(Orvanta::SingleInstance::Role::First);
        QTest::newRow("open to all") << "0777" << int(Orvanta::SingleInstance::Role::First);
        QTest::newRow("a link to another folder")
            << "link" << int(Orvanta::SingleInstance::Role::Unavailable);
        QTest::newRow("a file") << "file" << int(Orvanta::SingleInstance::Role::Unavailable);
    }

    void theLockFolderIsTheUsersAlone() {
        QFETCH(QString, state);
        QFETCH(int, role);
        const QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath("instance");
        // "missing" matches none of the branches, so claim() has to make the folder itself.
        if (state == "0777") {
            QVERIFY(QDir().mkdir(folder));
            // mkdir applies the process's umask, so the mode is set explicitly to be really open
            // to all.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        } else if (state == "link") {
            QVERIFY(QDir().mkdir(QDir(root.path()).filePath("elsewhere")));
            QVERIFY(QFile::link(QDir(root.path()).filePath("elsewhere"), folder));
        } else if (state == "file") {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Orvanta::SingleInstance instance(folder);

        QCOMPARE(int(instance.claim()), role);

        if (role == int(Orvanta::SingleInstance::Role::First)) {
            // Holds for both rows that get here: a new folder is made with this mode, and one with
            // 0777 is narrowed to it.
            QCOMPARE(permissions(folder), 0700);
            // The lock is the process's: a second claim sees the window, and after close() it is free again.
            Orvanta::SingleInstance later(folder);
            // later was refused, so it holds no lock of its own and may stay alive while after
            // makes its claim.
            QCOMPARE(later.claim(), Orvanta::SingleInstance::Role::Other);
            instance.close();
            Orvanta::SingleInstance after(folder);
            QCOMPARE(after.claim(), Orvanta::SingleInstance::Role::First);
        } else {
            QVERIFY(!instance.errorText().isEmpty());
            // Matters for the link: the claim must not have made its lock file in the folder that
            // the link leads to. In the row with a plain file there is no such folder, so the
            // check holds by itself.
            QVERIFY(!QFileInfo::exists(QDir(root.path()).filePath("elsewhere/lock")));
        }
    }

    void aCrashedWindowsSocketIsTakenOver() {
        // A socket file with nobody behind it, as a killed window leaves it.
        const LaunchFolder folder;
        QVERIFY(QDir().mkpath(folder.instanceFolder()));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(folder.instanceFolder() + "/window");
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // bind creates the socket file, and closing the descriptor does not remove it. Another
        // bind to the same path would fail while the file is there, so listen() has to cope with
        // it.
        QCOMPARE(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(stale);
        Orvanta::SingleInstance next(folder.instanceFolder());
        // The leftover socket file alone does not make this a second instance; nobody holds the
        // claim.
        QCOMPARE(next.claim(), Orvanta::SingleInstance::Role::First);
        QVERIFY(next.listen());
        QStringList received;
        connect(&next, &Orvanta::SingleInstance::pathsReceived, this,
                [&](const QStringList& paths) { received = paths; });

        // The relative name is resolved in the sender's folder, so the comparison at the end
        // expects the full path.
        std::unique_ptr<QProcess> later(startOrvanta(folder, {"clip.mp4"}));

        // The macro keeps processing events while it waits. A wait that blocked would keep next
        // from receiving the files, and the later program could not finish its hand-over.
        QTRY_VERIFY_WITH_TIMEOUT(later->state() == QProcess::NotRunning, HandOverWaitMs);
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(received, QStringList{folder.file("clip.mp4")});
    }
};

// Start-up shows real widgets, so this test needs a QApplication, which this macro creates and
// which the tests reach as qApp.
QTEST_MAIN(StartupTest)
#include "StartupTest.moc"

#include "app/Startup.h"
#include "app/MainWindow.h"

#include "support/FakeEnvironmentStore.h"
#include "support/TestCores.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

// Watches for the first message box or main window that start-up shows, records it and closes it.
class StartupWatcher : public QObject {
public:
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
                message->button(QMessageBox::Ok)->click();
                return;
            }
            if (auto* window = qobject_cast<Orvanta::MainWindow*>(widget)) {
                // Give the window a few rounds to show its start-up notice before closing it.
                if (++windowPolls < 5) {
                    continue;
                }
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
    }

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
            const QString home = QString::fromStdString(testCoreHome(core));
            return loadText + "\n\nTried: " + home + "/libquorvexpro.so, then " + home +
                   "/quorvexpro\nReason: " + reason.arg(home);
        };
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
        QTest::newRow("init -5") << "initfails" << QString() << "Quorvex Pro initialization failed." << -5;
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

        const std::string home = core.isNull() ? std::string() : testCoreHome(core.toStdString());
        ScopedCoreHome environment(core.isNull() ? nullptr : home.c_str());
        const FakeEnvironmentStore store(stored.isNull() ? std::nullopt
                                                         : std::optional(stored.toStdString()));
        StartupWatcher watcher;

        const int result = Orvanta::Startup::run(*qApp, store);

        QCOMPARE(result, exitCode);
        QVERIFY(watcher.box.has_value());
        QCOMPARE(watcher.box->title, QString("Orvanta"));
        QCOMPARE(watcher.box->text, text);
        QCOMPARE(watcher.box->icon, QMessageBox::Critical);
        QCOMPARE(watcher.box->buttons, 1);
        QVERIFY(watcher.windowTitle.isEmpty());
    }

    void unsetEnvironmentFallsThroughToTheStore() {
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
        QCOMPARE(QCoreApplication::organizationName(), QString("QRVX"));
        QCOMPARE(QCoreApplication::applicationName(), QString("Orvanta"));
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"

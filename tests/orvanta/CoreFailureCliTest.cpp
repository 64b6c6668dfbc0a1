// orvanta-cli with cores that misbehave: unloading, listing a null scene, crashing or hanging inside a call.
#include "engine/Fixtures.h"

#include "support/TestCores.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#ifndef ORVANTA_CLI
#error "ORVANTA_CLI must name the built orvanta-cli"
#endif

// Each test starts the built program as a process of its own, so a core that crashes or hangs ends
// only that process, and the test can still read the exit code and both outputs.
class CoreFailureCliTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Made in initTestCase, once the folder it writes to exists.
    std::unique_ptr<Fixtures> fixtures;
    QString input;

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // LOCALAPPDATA points into the work folder, so that a run does not touch the user's own data.
    // The codes -100 and -101 are set here, for runs that gave no exit code of their own.
    Run runCli(const QString& core, const QStringList& arguments) {
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEXPRO_HOME", QString::fromStdString(testCoreHome(core.toStdString())));
        environment.insert("LOCALAPPDATA", QDir(work.path()).filePath("data"));
        cli.setProcessEnvironment(environment);
        cli.start(ORVANTA_CLI, arguments);
        Run run;
        // Two minutes bound a hanging core. A program that could not be started makes the wait
        // fail too, so it also ends as -100. The second wait collects the killed process.
        if (!cli.waitForFinished(120000)) {
            cli.kill();
            cli.waitForFinished();
            run.exitCode = -100;
        } else {
            // A crash at exit (139 from a shell) is no normal exit.
            run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -101;
        }
        run.out = QString::fromLocal8Bit(cli.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(cli.readAllStandardError());
        return run;
    }

    QString outputFolder(const QString& name) const { return QDir(work.path()).filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(work.isValid());
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
        // 0.4 s at 25 pictures a second are 10 pictures, the count that the unloading test expects
        // in its text file.
        input = fixtures->make(
            "short.mkv", {"-f", "lavfi", "-t", "0.4", "-i", "testsrc2=size=64x48:rate=25", "-c:v", "ffv1"});
        QVERIFY(!input.isEmpty());
    }

    void aCoreThatReallyUnloadsEndsTheRunCleanly() {
        const QString outputs = outputFolder("unloading");
        const Run run = runCli("unloading", {"--scene", "Test", "--output-dir", outputs, input});
        // Complete output is not enough: a crash while the process ends would give -101 here even
        // though the file had been written.
        QVERIFY2(run.exitCode == 0, qPrintable(QString("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QFile output(QDir(outputs).filePath("short.txt"));
        QVERIFY(output.open(QIODevice::ReadOnly));
        QCOMPARE(output.readAll(), QByteArray("frames 10\n"));
    }

    void aNullSceneFromTheStoreIsLeftOut() {
        Run run = runCli("nullscene", {"--list-scenes"});
        QCOMPARE(run.exitCode, 0);
        // An exact match, so the null entry may not leave even a blank line in the list; it shows
        // only as a message on the error output.
        QCOMPARE(run.out, QString("Test\n"));
        QVERIFY2(run.err.contains("empty scene entry"), qPrintable(run.err));
        run = runCli("nullscene", {"--scene", "Test", "--output-dir", outputFolder("nullscene"), input});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }

    void aCoreThatThrowsAtStartIsAFailedStart() {
        const Run run = runCli("throwingevent", {"--list-scenes"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("Quorvex Pro initialization failed.") &&
                     run.err.contains("test core refuses the event \"errorLogWindow\""),
                 qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(CoreFailureCliTest)
#include "CoreFailureCliTest.moc"

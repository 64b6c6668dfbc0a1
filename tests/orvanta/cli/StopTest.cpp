// orvanta-cli stopped by a signal, a hangup, a closed pipe or a kill: nothing broken is left behind.
#include "CliHarness.h"

#include "MediaProbe.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

class StopTest : public CliHarness {
    Q_OBJECT

private slots:
    void interruptStopsAndLeavesNothing_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }

    void interruptStopsAndLeavesNothing() {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        const QString input = longClip();
        const QString outputs = QDir(work.path()).filePath(QStringLiteral("interrupted-%1").arg(signal));
        QProcess cli;
        cli.setProcessEnvironment(cliEnvironment());
        cli.start(ORVANTA_CLI, {"--scene", "fast", "--output-dir", outputs, "--parallel", "1", "--json",
                                input, input, input});
        QVERIFY(cli.waitForStarted());
        QByteArray seen;
        while (!seen.contains("\"progress\"") && cli.waitForReadyRead(60000)) {
            seen += cli.readAllStandardOutput();
        }
        QVERIFY(seen.contains("\"progress\""));
        ::kill(pid_t(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(60000));
        seen += cli.readAllStandardOutput();
        const QByteArray errors = cli.readAllStandardError();
        QVERIFY2(cli.exitCode() == exitCode,
                 (QByteArray::number(cli.exitCode()) + "\n" + seen + errors).constData());
        const QList<QJsonObject> events = jsonLines(QString::fromUtf8(seen));
        const QList<QJsonObject> failed = eventsNamed(events, "failed");
        // The running item is cancelled; the two that never ran still get an outcome each.
        QCOMPARE(failed.size(), 3);
        QCOMPARE(failed[0]["error"].toString(), QString("Cancelled by user"));
        QCOMPARE(failed[0]["started"].toBool(), true);
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(failed[i]["item"].toInt(), i);
            QCOMPARE(failed[i]["started"].toBool(), false);
            QCOMPARE(failed[i]["error"].toString(), QString("Not started: the batch was stopped"));
        }
        const QJsonObject last = events.last();
        QCOMPARE(last["event"].toString(), QString("batchFinished"));
        QCOMPARE(last["failed"].toInt(), 3);
        QCOMPARE(last["succeeded"].toInt(), 0);
        QCOMPARE(last["stopped"].toBool(), true);
        QVERIFY2(QDir(outputs).isEmpty(), qPrintable(QDir(outputs).entryList(QDir::Files).join(",")));
    }

    void aKilledRunLeavesNoBrokenFileAndTheNextRunClearsItsLeftovers() {
        const QString outputs = at("killed");
        QDir().mkpath(outputs);
        const QByteArray precious = QByteArray("user's own file ").repeated(100);
        QFile user(QDir(outputs).filePath("keep.mp4"));
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.write(precious);
        user.close();
        QProcess cli;
        QByteArray seen;
        QVERIFY(startLongRun(cli, outputs, seen));
        ::kill(pid_t(cli.processId()), SIGKILL);
        QVERIFY(cli.waitForFinished(60000));
        // Under final names there is nothing but empty placeholders; the data sits in partial files.
        int partials = 0;
        for (const auto& [name, content] : snapshot(outputs).asKeyValueRange()) {
            if (name.endsWith(".partial")) {
                ++partials;
            } else if (name != "keep.mp4") {
                QVERIFY2(content.isEmpty(), qPrintable(name));
            }
        }
        QVERIFY(partials >= 1);

        const QString again = clip("killed-again", "long.mkv", 1);
        QCOMPARE(runCli({"--scene", "fast", "--output-dir", outputs, again}), 0);
        const auto left = snapshot(outputs);
        QCOMPARE(left.keys(), (QList<QString>{"keep.mp4", "long.mp4"}));
        QCOMPARE(left["keep.mp4"], precious);
        QCOMPARE(probeMedia(QDir(outputs).filePath("long.mp4").toStdString()).video.packets, 25L);
    }

    void hangupAndAClosedPipeStopAndLeaveNothing_data() {
        QTest::addColumn<bool>("closePipe");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("hangup") << false << 129;
        QTest::newRow("closed pipe") << true << 141;
    }

    void hangupAndAClosedPipeStopAndLeaveNothing() {
        QFETCH(bool, closePipe);
        QFETCH(int, exitCode);
        const QString outputs = at(closePipe ? "pipe" : "hangup");
        QProcess cli;
        if (closePipe) {
            // `orvanta-cli --json ... | head -n 1`: the reader is gone after the first event.
            const QString input = longClip();
            cli.setProcessEnvironment(cliEnvironment());
            cli.start("bash", {"-c", "set -o pipefail; \"$0\" \"$@\" | head -n 1", ORVANTA_CLI, "--scene",
                               "fast", "--output-dir", outputs, "--json", input, input});
        } else {
            QByteArray seen;
            QVERIFY(startLongRun(cli, outputs, seen));
            ::kill(pid_t(cli.processId()), SIGHUP);
        }
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), exitCode);
        QVERIFY2(QDir(outputs).isEmpty(), qPrintable(snapshot(outputs).keys().join(",")));
    }
};

QTEST_GUILESS_MAIN(StopTest)
#include "StopTest.moc"

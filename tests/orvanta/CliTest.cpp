// orvanta-cli end to end with the reference core: real files in, real files out.
#include "engine/Fixtures.h"

#include "MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

#ifndef ORVANTA_CLI
#error "ORVANTA_CLI must name the built orvanta-cli"
#endif
#ifndef REFCORE_HOME
#error "REFCORE_HOME must name the folder of the built reference core"
#endif

namespace {

const char* const Scenes = R"json({ "version": 1, "scenes": [
  { "name": "fast", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
    { "type": "audioEncoder", "id": "a", "codec": "aac" },
    { "type": "output", "container": "mp4", "extension": "mp4", "video": "v", "audio": "a" } ] } ] })json";

} // namespace

class CliTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    std::unique_ptr<Fixtures> fixtures;

    int runCli(const QStringList& arguments, QString* out = nullptr, QString* err = nullptr,
               const QString& home = REFCORE_HOME) {
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEXPRO_HOME", home);
        environment.insert("LOCALAPPDATA", QDir(work.path()).filePath("data"));
        cli.setProcessEnvironment(environment);
        cli.start(ORVANTA_CLI, arguments);
        if (!cli.waitForFinished(240000)) {
            cli.kill();
            cli.waitForFinished();
            return -100;
        }
        if (out) {
            *out = QString::fromLocal8Bit(cli.readAllStandardOutput());
        }
        if (err) {
            *err = QString::fromLocal8Bit(cli.readAllStandardError());
        }
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -101;
    }

private slots:
    void initTestCase() {
        QVERIFY(work.isValid());
        QDir().mkpath(QDir(work.path()).filePath("data/QuorvexPro"));
        QFile scenes(QDir(work.path()).filePath("data/QuorvexPro/scenes.json"));
        QVERIFY(scenes.open(QIODevice::WriteOnly));
        scenes.write(Scenes);
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
    }

    void variableRateInputBecomesConstantRate() {
        // 75 frames whose timestamps leave out every fourth slot (the last frame lands on slot 98), and 4 s of audio.
        const QString input = fixtures->make(
            "holes.mkv", {"-f", "lavfi", "-t", "3", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-t", "4", "-i",
                          "sine=frequency=440:sample_rate=48000", "-filter:v", "setpts='N+floor(N/3)'", "-fps_mode",
                          "passthrough", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_s16le"});
        QVERIFY(!input.isEmpty());
        const QString outputs = QDir(work.path()).filePath("out");
        QString out;
        QString err;
        const int exitCode = runCli({"--scene", "fast", "--output-dir", outputs, input}, &out, &err);
        QVERIFY2(exitCode == 0, qPrintable(out + err));
        const QString written = QDir(outputs).filePath("holes.mp4");
        QVERIFY2(out.contains(written), qPrintable(out + err));
        const ProbedFile probed = probeMedia(written.toStdString());
        QCOMPARE(probed.video.packets, 99L);
        QVERIFY2(std::abs(probed.audio.durationSeconds - probed.video.durationSeconds) <= 0.04 + 1e-6, // one frame
                 qPrintable(QString("audio %1 s, video %2 s")
                                .arg(probed.audio.durationSeconds)
                                .arg(probed.video.durationSeconds)));
    }

    void exitCodes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("home");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no arguments") << QStringList{} << QString(REFCORE_HOME) << 2 << "--scene";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << QString(REFCORE_HOME) << 2 << "frobnicate";
        QTest::newRow("parallel out of range") << QStringList{"--scene", "fast", "--parallel", "0", "x.mkv"}
                                               << QString(REFCORE_HOME) << 2 << "--parallel takes a number from 1 to 16";
        QTest::newRow("unknown scene") << QStringList{"--scene", "nope", "x.mkv"} << QString(REFCORE_HOME) << 2
                                       << "There is no scene \"nope\"";
        QTest::newRow("no core") << QStringList{"--list-scenes"} << QDir(work.path()).filePath("nowhere") << 2
                                 << "Unable to load the Quorvex Pro library.";
        QTest::newRow("not media") << QStringList{"--scene", "fast", "--output-dir", QDir(work.path()).filePath("bad"),
                                                  QDir(work.path()).filePath("data/QuorvexPro/scenes.json")}
                                   << QString(REFCORE_HOME) << 1 << "Cannot open input file";
    }

    void exitCodes() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, home);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QString out;
        QString err;
        QCOMPARE(runCli(arguments, &out, &err, home), exitCode);
        QVERIFY2(err.contains(message), qPrintable(err));
        if (exitCode == 1) {
            QVERIFY(QDir(QDir(work.path()).filePath("bad")).isEmpty());
        }
    }

    void jsonEventStream() {
        const QString input = fixtures->make("short.mkv", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=160x120:rate=25",
                                                           "-c:v", "libx264", "-preset", "ultrafast"});
        const QString outputs = QDir(work.path()).filePath("json");
        QString out;
        QCOMPARE(runCli({"--scene", "fast", "--output-dir", outputs, "--parallel", "2", "--json", input, input}, &out), 0);
        QMap<QString, int> counts;
        QJsonObject last;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
            last = document.object();
            ++counts[last["event"].toString()];
            if (last["event"] == "progress") {
                QVERIFY(last["percent"].isDouble());
            }
            if (last["event"] == "completed") {
                QVERIFY(QFile::exists(last["output"].toString()));
            }
        }
        QCOMPARE(counts["started"], 2);
        QCOMPARE(counts["completed"], 2);
        QVERIFY(counts["progress"] >= 2);
        QVERIFY(counts["outputResolved"] >= 2);
        QCOMPARE(last["event"].toString(), QString("batchFinished"));
        QCOMPARE(last["succeeded"].toInt(), 2);
        QCOMPARE(last["failed"].toInt(), 0);
    }

    void interruptStopsAndLeavesNothing() {
        const QString input = fixtures->make("long.mkv", {"-f", "lavfi", "-t", "30", "-i", "testsrc2=size=640x480:rate=25",
                                                          "-c:v", "libx264", "-preset", "ultrafast"});
        const QString outputs = QDir(work.path()).filePath("interrupted");
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEXPRO_HOME", REFCORE_HOME);
        environment.insert("LOCALAPPDATA", QDir(work.path()).filePath("data"));
        cli.setProcessEnvironment(environment);
        cli.start(ORVANTA_CLI, {"--scene", "fast", "--output-dir", outputs, "--json", input, input});
        QVERIFY(cli.waitForStarted());
        QByteArray seen;
        while (!seen.contains("\"progress\"") && cli.waitForReadyRead(60000)) {
            seen += cli.readAllStandardOutput();
        }
        QVERIFY(seen.contains("\"progress\""));
        ::kill(pid_t(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(60000));
        seen += cli.readAllStandardOutput();
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(seen.contains("Cancelled by user"), seen.constData());
        QVERIFY(seen.trimmed().endsWith("{\"event\":\"batchFinished\",\"failed\":2,\"succeeded\":0}"));
        QVERIFY2(QDir(outputs).isEmpty(), qPrintable(QDir(outputs).entryList(QDir::Files).join(",")));
    }

    void listsTheScenes() {
        QString out;
        QCOMPARE(runCli({"--list-scenes"}, &out), 0);
        QCOMPARE(out, QString("fast\n"));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "CliTest.moc"

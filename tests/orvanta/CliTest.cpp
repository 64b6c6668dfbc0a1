// orvanta-cli end to end with the reference core: real files in, real files out.
#include "engine/Fixtures.h"

#include "MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>
#include <filesystem>
#include <numeric>
#include <pty.h>
#include <set>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ORVANTA_CLI
#error "ORVANTA_CLI must name the built orvanta-cli"
#endif
#ifndef REFCORE_HOME
#error "REFCORE_HOME must name the folder of the built reference core"
#endif

namespace {

// The scene file that initTestCase installs as the core's own. Some tests derive variants by
// replacing the text "ultrafast" or "extension": "mp4" in it, so these must keep their exact
// spelling and spacing, or the replacement would silently change nothing.
const char* const Scenes = R"json({ "version": 1, "scenes": [
  { "name": "fast", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
    { "type": "audioEncoder", "id": "a", "codec": "aac" },
    { "type": "output", "container": "mp4", "extension": "mp4", "video": "v", "audio": "a" } ] } ] })json";

// One encoder feeds two outputs. The first takes the input's base name and the second adds _copy,
// so short.mkv becomes short.mp4 and short_copy.mkv. There is no audio encoder, which the scene
// listing reports as "audio": false.
const char* const TwoOutputScenes = R"json({ "version": 1, "scenes": [
  { "name": "pair", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
    { "type": "output", "container": "mp4", "extension": "mp4", "video": "v" },
    { "type": "output", "container": "matroska", "extension": "mkv", "video": "v",
      "fileName": "${OutputFile.Path}/${OutputFile.Name}_copy.mkv" } ] } ] })json";

// Two encoders with an output each, the second one 80 pixels wide. An item makes a pair of files,
// clip.mp4 and clip_proxy.mp4, so processes that share a folder have to keep the names of both
// outputs apart.
const char* const FarmScenes = R"json({ "version": 1, "scenes": [
  { "name": "master and proxy", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
    { "type": "videoEncoder", "id": "p", "codec": "libx264", "width": "80", "options": { "preset": "ultrafast" } },
    { "type": "output", "container": "mp4", "video": "v" },
    { "type": "output", "container": "mp4", "fileName": "${OutputFile.Path}/${OutputFile.Name}_proxy.mp4",
      "video": "p" } ] } ] })json";

// What a finished run left behind. The exit code stays -100 if the process did not start or ran
// into the time limit, and becomes -101 after a crash. Both lie outside the range 0 to 255 of real
// exit codes, so no expected code can match them by accident.
struct CliRun {
    int exitCode = -100;
    QString out;
    QString err;
    QList<QJsonObject> events; // every line of standard output that parses as a JSON object
};

// Lines that are no JSON object are passed over without an error. A test that wants the whole
// output to be events has to compare the number of events with the number of lines itself.
QList<QJsonObject> jsonLines(const QString& text) {
    QList<QJsonObject> events;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        if (document.isObject()) {
            events.append(document.object());
        }
    }
    return events;
}

// Keeps the order of the stream, so an index into the result is the order of reporting. Tests
// often take value(0) from it: on an empty list that gives an empty object, and the comparison
// fails instead of reading past the end.
QList<QJsonObject> eventsNamed(const QList<QJsonObject>& events, const QString& name) {
    QList<QJsonObject> found;
    for (const QJsonObject& event : events) {
        if (event["event"].toString() == name) {
            found.append(event);
        }
    }
    return found;
}

// Keeps order and repetitions, and an event without a file gives an empty string, so the result
// has one entry per event. Tests compare it directly with the list of inputs, and sort it first
// where several processes contribute.
QStringList filesOf(const QList<QJsonObject>& events) {
    QStringList files;
    for (const QJsonObject& event : events) {
        files.append(event["file"].toString());
    }
    return files;
}

// The screen a terminal shows after the text: lines, carriage returns, cursor up and erase below.
QStringList terminalScreen(const QByteArray& text) {
    // One empty row exists from the start, so that row 0 can be written before any line break
    // arrives.
    QStringList screen{QString()};
    int row = 0;
    int column = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A control sequence starts with ESC [ and runs to its first letter, as in ESC[3A. Only A
        // (cursor up) and J (erase below) have an effect here; others, such as colours, are
        // skipped whole and leave no trace on the screen.
        if (c == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
            qsizetype end = i + 2;
            while (end < text.size() && !std::isalpha(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            // A missing number reads as 0 and is raised to 1, the default for cursor up: ESC[A
            // moves one row and ESC[3A moves three.
            const int count = std::max(1, text.mid(i + 2, end - i - 2).toInt());
            if (end < text.size() && text[end] == 'A') {
                // A real cursor stops at the top row, so moving up by more rows than there are
                // ends at row 0 and not at a negative index.
                row = std::max(0, row - count);
            } else if (end < text.size() && text[end] == 'J') {
                // Erasing below keeps what stands left of the cursor in its own row and drops the
                // rows under it.
                screen[row] = screen[row].left(column);
                screen = screen.mid(0, row + 1);
            }
            // Leaves i on the final letter, which the loop's increment then passes. In a sequence
            // cut off at the end of the text, end equals the size and the loop stops.
            i = end;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            // A row is added only when the cursor leaves the last one. After a cursor up, line
            // breaks walk down through rows that exist already, which is how a redrawn view covers
            // its earlier text.
            ++row;
            column = 0;
            if (row >= screen.size()) {
                screen.append(QString());
            }
        } else {
            QString& line = screen[row];
            // Overwrites a single cell: the text to the left is padded with blanks up to the
            // column and the rest of the line stays. Writing X at column 1 of "abc" gives "aXc",
            // so remains of a longer line that a redraw failed to cover would show up in the
            // comparison.
            line = line.left(column).leftJustified(column, ' ') + QChar(c) + line.mid(column + 1);
            ++column;
        }
    }
    // Output normally ends with a line break, which leaves an empty last row that the expected
    // lists do not have.
    while (!screen.isEmpty() && screen.last().isEmpty()) {
        screen.removeLast();
    }
    return screen;
}

// A file that cannot be opened gives the same empty array as an empty file. Tests that care about
// the difference look for the name in the snapshot.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a folder holds: name -> content, links as "-> target".
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    // QDir::System is needed for links whose target does not exist. Names that begin with a dot
    // are not listed without QDir::Hidden, so the record .orvanta-completed.json and its lock file
    // do not appear here, nor in the entryList calls with QDir::Files that the tests compare.
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        // A link is recorded by its target and not by contents, so a dangling link can be compared
        // before and after as well.
        files[info.fileName()] =
            info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : contentOf(info.filePath());
    }
    return files;
}

// Every file that the "completed" events of a --json event stream name.
QStringList completedOutputs(const QByteArray& events) {
    QStringList outputs;
    // A line that is no JSON object becomes an empty object and matches no event name. The
    // "outputs" array is read and not "output", so an item of a scene with two outputs adds both
    // files.
    for (const QByteArray& line : events.split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event["event"].toString() == "completed") {
            for (const QJsonValue& output : event["outputs"].toArray()) {
                outputs.append(output.toString());
            }
        }
    }
    return outputs;
}

} // namespace

// Runs the built orvanta-cli as a child process and checks its exit code, its two output streams
// and the files on disk. The tests share one temporary folder, in which initTestCase installs the
// scene file, so a test that needs an empty output folder uses a folder name of its own. The
// helper runCli gives the exit code and text, cli adds events, standard input and a chosen
// environment, and startCli leaves a running process for the test to steer.
class CliTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Made in initTestCase, because it needs a folder below the temporary one. A fixture name used
    // by several tests, such as short.mkv or long.mkv, is requested with the same encoder
    // arguments in each place, so it does not matter which test runs first.
    std::unique_ptr<Fixtures> fixtures;

    // Only builds the path; nothing is created. An absolute name comes back unchanged, as
    // QDir::filePath does with one.
    QString at(const QString& name) const { return QDir(work.path()).filePath(name); }

    // Only starts the process. The caller waits for it, reads its output and judges its exit code,
    // which allows several to run at once or one to be signalled midway.
    void startCli(QProcess& cli, const QStringList& arguments, const QString& home = REFCORE_HOME,
                  bool checkLeaks = true) {
        QProcessEnvironment environment = cliEnvironment();
        if (!checkLeaks) {
            // Sixteen processes per round multiply the odds of a rare leak report at exit, which would turn
            // an exit code that this test is about into 1; the other runs check leaks.
            environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        }
        // Set after cliEnvironment, which has already entered the reference core, so that a caller
        // can point the program at another folder.
        environment.insert("QUORVEXPRO_HOME", home);
        cli.setProcessEnvironment(environment);
        cli.start(ORVANTA_CLI, arguments);
    }

    // Starts orvanta-cli on a long input and returns once it reports progress, so that it is mid-item.
    bool startLongRun(QProcess& cli, const QString& outputs, QByteArray& seen) {
        // Thirty seconds at 25 frames a second are 750 frames, enough work for a signal to arrive
        // while the item is being encoded. The input is given twice on the command line, so there
        // is more than one item in the batch.
        const QString input =
            fixtures->make("long.mkv", {"-f", "lavfi", "-t", "30", "-i", "testsrc2=size=640x480:rate=25",
                                        "-c:v", "libx264", "-preset", "ultrafast"});
        startCli(cli, {"--scene", "fast", "--output-dir", outputs, "--json", input, input});
        if (!cli.waitForStarted()) {
            return false;
        }
        // waitForReadyRead returns false when the process ends or stays silent for a minute, so
        // the loop cannot hang. Everything read up to then is in seen, because QProcess does not
        // hand out the same output twice.
        while (!seen.contains("\"progress\"") && cli.waitForReadyRead(60000)) {
            seen += cli.readAllStandardOutput();
        }
        return seen.contains("\"progress\"");
    }

    // A short clip with the given file name in a folder of its own.
    QString clip(const QString& folder, const QString& name, double seconds = 0.4) {
        // Encoded once per length and then copied, which is why the seconds are part of the
        // fixture's name. The default of 0.4 s at 25 frames a second gives 10 frames, the packet
        // count that the tests look for in outputs made from such a clip.
        const QString made =
            fixtures->make(QString("clip-%1s.mkv").arg(seconds),
                           {"-f", "lavfi", "-t", QString::number(seconds), "-i",
                            "testsrc2=size=160x120:rate=25", "-c:v", "libx264", "-preset", "ultrafast"});
        const QString path = QDir(at(folder)).filePath(name);
        // QFile::copy neither creates folders nor overwrites, so the folder is made and an older
        // copy removed first. Only the folder itself is made: for a name with a subfolder in it,
        // such as deep/c.MP4, the caller has to create that subfolder beforehand. A failed copy
        // gives an empty string.
        QDir().mkpath(at(folder));
        QFile::remove(path);
        return QFile::copy(made, path) ? path : QString();
    }

    int runCli(const QStringList& arguments, QString* out = nullptr, QString* err = nullptr,
               const QString& home = REFCORE_HOME) {
        QProcess cli;
        QProcessEnvironment environment = cliEnvironment();
        environment.insert("QUORVEXPRO_HOME", home);
        cli.setProcessEnvironment(environment);
        cli.start(ORVANTA_CLI, arguments);
        // A run that hangs is killed after four minutes and reported as -100, so it fails one
        // comparison instead of blocking the whole suite. The second wait lets the killed process
        // end before its QProcess is destroyed.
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
        // After a crash exitCode has no meaning, so -101 stands for it and cannot be mistaken for
        // a code the program chose.
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -101;
    }

    // Starts from the environment of the test run and redirects three places: the core, the data
    // folder and the settings. Tests that need one more variable take this as their base and pass
    // the result to cli.
    QProcessEnvironment cliEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEXPRO_HOME", REFCORE_HOME);
        // The program finds its scenes in QuorvexPro below this folder, where initTestCase has put
        // scenes.json. The tests expect its logs in QuorvexPro/logs there as well.
        environment.insert("LOCALAPPDATA", QDir(work.path()).filePath("data"));
        // Orvanta's settings live here, away from the user's.
        environment.insert("XDG_CONFIG_HOME", QDir(work.path()).filePath("config"));
        return environment;
    }

    CliRun cli(const QStringList& arguments, const QByteArray& input = {},
               const QProcessEnvironment& environment = {}) {
        QProcess process;
        // An empty environment, the default argument, means the usual one. A caller that passes
        // its own replaces it entirely and nothing is merged in, so it should begin with
        // cliEnvironment.
        process.setProcessEnvironment(environment.isEmpty() ? cliEnvironment() : environment);
        process.start(ORVANTA_CLI, arguments);
        CliRun run;
        if (!process.waitForStarted()) {
            // A program that could not be started leaves the default exit code -100 and empty
            // texts.
            return run;
        }
        process.write(input);
        // Closing the channel gives the program the end of its standard input. Without it a run
        // with --files-from - would wait for more names until the time limit.
        process.closeWriteChannel();
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -101;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        // Filled for runs without --json too, where the list normally comes out empty because
        // plain text lines do not parse.
        run.events = jsonLines(run.out);
        return run;
    }

    QString writeFile(const QString& name, const QByteArray& contents) {
        // The name may be relative to the temporary folder or absolute, since filePath returns an
        // absolute path unchanged. The folder has to exist already.
        const QString path = QDir(work.path()).filePath(name);
        QFile file(path);
        // A failed open and a short write both give an empty path, which callers test with isEmpty
        // before they rely on the file.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
            return {};
        }
        return path;
    }

    // One second at 25 frames a second, so an output made from it has 25 video packets. Its base
    // name "short" is what the expected names short.mp4 and short (1).mp4 come from.
    QString shortClip() {
        return fixtures->make("short.mkv", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=160x120:rate=25",
                                            "-c:v", "libx264", "-preset", "ultrafast"});
    }

private slots:
    // Qt Test calls this once before the first test. The scene file must be in place by then,
    // because runs without --scenes read their scenes from the data folder.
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
        // 75 frames whose timestamps leave out every fourth slot (the last frame lands on slot 98), and 4 s
        // of audio.
        const QString input =
            fixtures->make("holes.mkv", {"-f",        "lavfi",
                                         "-t",        "3",
                                         "-i",        "testsrc2=size=320x240:rate=25",
                                         "-f",        "lavfi",
                                         "-t",        "4",
                                         "-i",        "sine=frequency=440:sample_rate=48000",
                                         "-filter:v", "setpts='N+floor(N/3)'",
                                         "-fps_mode", "passthrough",
                                         "-c:v",      "libx264",
                                         "-preset",   "ultrafast",
                                         "-c:a",      "pcm_s16le"});
        QVERIFY(!input.isEmpty());
        const QString outputs = QDir(work.path()).filePath("out");
        QString out;
        QString err;
        const int exitCode = runCli({"--scene", "fast", "--output-dir", outputs, input}, &out, &err);
        QVERIFY2(exitCode == 0, qPrintable(out + err));
        const QString written = QDir(outputs).filePath("holes.mp4");
        QVERIFY2(out.contains(written), qPrintable(out + err));
        const ProbedFile probed = probeMedia(written.toStdString());
        // The last of the 75 frames has N = 74 and lands on slot 74 + floor(74/3) = 74 + 24 = 98.
        // Slots 0 to 98 are 99 frames at a constant rate, so the 24 empty slots must have been
        // filled.
        QCOMPARE(probed.video.packets, 99L);
        // The 99 frames last 99/25 = 3.96 s and the sound lasts 4 s, a difference of just one
        // frame, 0.04 s. The added 1e-6 keeps rounding in the floating-point durations from
        // failing the test.
        QVERIFY2(std::abs(probed.audio.durationSeconds - probed.video.durationSeconds) <=
                     0.04 + 1e-6, // one frame
                 qPrintable(QString("audio %1 s, video %2 s")
                                .arg(probed.audio.durationSeconds)
                                .arg(probed.video.durationSeconds)));
    }

    // A row gives the arguments, the core's folder, the exit code and a fragment of standard
    // error. Code 2 is for a run that could not begin as asked, code 1 for a batch that ran and
    // had a failed item.
    void exitCodes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("home");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no arguments") << QStringList{} << QString(REFCORE_HOME) << 2 << "--scene";
        QTest::newRow("no scene")
            << QStringList{"x.mkv"} << QString(REFCORE_HOME) << 2
            << "No scene: give --scene NAME.\norvanta-cli --list-scenes lists the scenes.\n";
        QTest::newRow("quiet and verbose")
            << QStringList{"-q", "-v", "-s", "fast", "x.mkv"} << QString(REFCORE_HOME) << 2
            << "--quiet does not go with --verbose";
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << QString(REFCORE_HOME) << 2 << "frobnicate";
        // Zero lies just below the accepted range of 1 to 16. The file x.mkv does not exist in
        // these rows, which does not matter, since the arguments are refused before it is opened.
        QTest::newRow("parallel out of range")
            << QStringList{"--scene", "fast", "--parallel", "0", "x.mkv"} << QString(REFCORE_HOME) << 2
            << "--parallel takes a number from 1 to 16";
        QTest::newRow("unknown scene") << QStringList{"--scene", "nope", "x.mkv"} << QString(REFCORE_HOME)
                                       << 2 << "There is no scene \"nope\"";
        QTest::newRow("parallel neither number nor auto")
            << QStringList{"--scene", "fast", "--parallel", "many", "x.mkv"} << QString(REFCORE_HOME) << 2
            << "or auto";
        // No test creates the folder "nowhere", so there is no core to load. Even listing the
        // scenes then ends with code 2.
        QTest::newRow("no core") << QStringList{"--list-scenes"} << QDir(work.path()).filePath("nowhere") << 2
                                 << "Unable to load the Quorvex Pro library.";
        // Slices are counted from 0, so with a count of 3 the last valid index is 2 and 3/3 is the
        // first one out of range.
        QTest::newRow("slice out of range") << QStringList{"--scene", "fast", "--slice", "3/3", "x.mkv"}
                                            << QString(REFCORE_HOME) << 2 << "--slice takes INDEX/COUNT";
        QTest::newRow("no scene file")
            << QStringList{"--scenes", QDir(work.path()).filePath("none.json"), "--list-scenes"}
            << QString(REFCORE_HOME) << 2 << "Cannot read the scenes";
        QTest::newRow("no file list")
            << QStringList{"--scene", "fast", "--files-from", QDir(work.path()).filePath("none")}
            << QString(REFCORE_HOME) << 2 << "Cannot read the file list";
        // The folder "none" is not there and the program is not expected to create it for a log
        // file.
        QTest::newRow("log file not writable")
            << QStringList{"--list-scenes", "--log-file", QDir(work.path()).filePath("none/x.log")}
            << QString(REFCORE_HOME) << 2 << "Cannot open the log file";
        // The scene file exists and can be read but is no media. The failure therefore belongs to
        // the item and not to the arguments, which makes this the one row with exit code 1.
        QTest::newRow("not media") << QStringList{"--scene", "fast", "--output-dir",
                                                  QDir(work.path()).filePath("bad"),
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
        // What is missing, in two lines, not the whole help.
        if (QStringList{"no arguments", "no scene"}.contains(QTest::currentDataTag())) {
            QVERIFY2(err.count('\n') == 2, qPrintable(err));
        }
        // The pointer to the logs is expected when the core could not be loaded or an item failed.
        // The other rows are mistakes in the arguments, and for them it is not asked for.
        if (QString(QTest::currentDataTag()) == "no core" || exitCode == 1) {
            QVERIFY2(err.contains("The logs are in " + QDir(work.path()).filePath("data/QuorvexPro/logs")),
                     qPrintable(err));
        }
        // The failed item must leave neither a partial file nor an empty placeholder under the
        // output's name.
        if (exitCode == 1) {
            QVERIFY(QDir(QDir(work.path()).filePath("bad")).isEmpty());
        }
    }

    void jsonEventStream() {
        const QString input =
            fixtures->make("short.mkv", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=160x120:rate=25",
                                         "-c:v", "libx264", "-preset", "ultrafast"});
        const QString outputs = QDir(work.path()).filePath("json");
        QString out;
        // The same input is given twice, so two items of one name run at the same time and have to
        // settle on different outputs.
        QCOMPARE(
            runCli({"--scene", "fast", "--output-dir", outputs, "--parallel", "2", "--json", input, input},
                   &out),
            0);
        QMap<QString, int> counts;
        QJsonObject last;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            // Stricter than jsonLines: a line that does not parse fails the test, because with
            // --json the standard output must carry events and nothing else.
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
            // Overwritten on each turn, so after the loop it holds the final event, which has to
            // be batchFinished.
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
        // How many progress events appear depends on the speed of the machine, so only a lower
        // bound can be checked: two items, hence at least two.
        QVERIFY(counts["progress"] >= 2);
        QVERIFY(counts["outputResolved"] >= 2);
        QCOMPARE(last["event"].toString(), QString("batchFinished"));
        QCOMPARE(last["succeeded"].toInt(), 2);
        QCOMPARE(last["failed"].toInt(), 0);
    }

    void parallelAutoRunsEveryFile() {
        const QString input =
            fixtures->make("auto.mkv", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=160x120:rate=25",
                                        "-c:v", "libx264", "-preset", "ultrafast"});
        const QString outputs = QDir(work.path()).filePath("auto");
        QString out;
        QCOMPARE(
            runCli({"--scene", "fast", "--output-dir", outputs, "--parallel", "auto", input, input, input},
                   &out),
            0);
        // Three items of one name must end as three files. If two of them chose the same name
        // while running side by side, fewer would be left.
        QCOMPARE(QDir(outputs).entryList(QDir::Files).size(), 3);
        QVERIFY2(out.contains("Successful: 3, Failed: 0"), qPrintable(out));
    }

    // The output cannot grow past a few kilobytes: the core's encoder fails on its own thread, and the item
    // must still fail with the encoding error and leave nothing behind.
    void encoderFailureReachesTheItemError() {
        // Noise hardly compresses, so the encoded output is certain to grow past the small size
        // limit that is set below for the child process.
        const QString input = fixtures->make(
            "noise.mkv", {"-f", "lavfi", "-t", "2", "-i", "testsrc2=size=320x240:rate=25", "-vf",
                          "noise=alls=100:allf=t", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "0"});
        QVERIFY(!input.isEmpty());
        const QString outputs = QDir(work.path()).filePath("full");
        QDir().mkpath(outputs);
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEXPRO_HOME", REFCORE_HOME);
        environment.insert("LOCALAPPDATA", QDir(work.path()).filePath("data"));
        cli.setProcessEnvironment(environment);
        // The modifier runs in the child between fork and exec, so the limit holds for the program
        // and not for the test. By default a write past the limit raises SIGXFSZ, which ends the
        // process. Ignored, which survives exec, it lets the write fail with an error instead, and
        // that is the failure the encoder should report.
        cli.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            // The soft and the hard limit are both 96 KiB and apply to each file by itself, not to
            // all the files together.
            const rlimit limit{96 * 1024, 96 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        cli.start(ORVANTA_CLI, {"--scene", "fast", "--output-dir", outputs, input});
        QVERIFY(cli.waitForFinished(120000));
        const QString said = QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(said.contains("Encoding failed"), qPrintable(said));
        // The file that hit the limit must be gone together with its placeholder. On failure the
        // message lists what was left.
        QVERIFY2(QDir(outputs).isEmpty(), qPrintable(QDir(outputs).entryList().join(", ")));
    }

    // The exit codes follow the shell's convention of 128 plus the signal number: SIGINT is 2 and
    // gives 130, SIGTERM is 15 and gives 143.
    void interruptStopsAndLeavesNothing_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }

    void interruptStopsAndLeavesNothing() {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        const QString input =
            fixtures->make("long.mkv", {"-f", "lavfi", "-t", "30", "-i", "testsrc2=size=640x480:rate=25",
                                        "-c:v", "libx264", "-preset", "ultrafast"});
        const QString outputs = QDir(work.path()).filePath(QStringLiteral("interrupted-%1").arg(signal));
        QProcess cli;
        cli.setProcessEnvironment(cliEnvironment());
        // With --parallel 1 the first item runs while the other two wait, so the stop meets both
        // kinds: an item in the middle of its work and items that were not started.
        cli.start(ORVANTA_CLI, {"--scene", "fast", "--output-dir", outputs, "--parallel", "1", "--json",
                                input, input, input});
        QVERIFY(cli.waitForStarted());
        QByteArray seen;
        // The signal must not be sent before a progress event has come. Earlier, the item might
        // not be running yet, and the expected "Cancelled by user" with "started": true would
        // depend on timing.
        while (!seen.contains("\"progress\"") && cli.waitForReadyRead(60000)) {
            seen += cli.readAllStandardOutput();
        }
        QVERIFY(seen.contains("\"progress\""));
        ::kill(pid_t(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(60000));
        // Appended to what was read before the signal, so that an event line split between the two
        // reads is whole again when the stream is parsed.
        seen += cli.readAllStandardOutput();
        const QByteArray errors = cli.readAllStandardError();
        QVERIFY2(cli.exitCode() == exitCode,
                 (QByteArray::number(cli.exitCode()) + "\n" + seen + errors).constData());
        const QList<QJsonObject> events = jsonLines(QString::fromUtf8(seen));
        const QList<QJsonObject> failed = eventsNamed(events, "failed");
        // The running item is cancelled; the two that never ran still get an outcome each.
        QCOMPARE(failed.size(), 3);
        // The running item is reported first and then the waiting ones in list order, which is why
        // the loop below can compare the item number with its index.
        QCOMPARE(failed[0]["error"].toString(), QString("Cancelled by user"));
        QCOMPARE(failed[0]["started"].toBool(), true);
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(failed[i]["item"].toInt(), i);
            QCOMPARE(failed[i]["started"].toBool(), false);
            QCOMPARE(failed[i]["error"].toString(), QString("Not started: the batch was stopped"));
        }
        const QJsonObject last = events.last();
        QCOMPARE(last["event"].toString(), QString("batchFinished"));
        // Items that did not start count as failed as well, so succeeded and failed still add up
        // to the three items of the batch.
        QCOMPARE(last["failed"].toInt(), 3);
        QCOMPARE(last["succeeded"].toInt(), 0);
        QCOMPARE(last["stopped"].toBool(), true);
        QVERIFY2(QDir(outputs).isEmpty(), qPrintable(QDir(outputs).entryList(QDir::Files).join(",")));
    }

    void informationOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("pattern");
        // The pattern is anchored at both ends, so the two version lines must be the entire
        // output, with no log line or warning around them.
        QTest::newRow("version") << QStringList{"--version"}
                                 << "^orvanta-cli \\d+\\.\\d+\\.\\d+\\nFFmpeg \\S+\\n$";
        QTest::newRow("help") << QStringList{"--help"}
                              << "^Usage: orvanta-cli \\[options\\][\\s\\S]*--skip-existing";
        // The long help also lists the options that Qt itself handles, and --qmljsdebugger is one
        // of those.
        QTest::newRow("help-all") << QStringList{"--help-all"} << "--files-from[\\s\\S]*--qmljsdebugger";
    }

    void informationOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, pattern);
        // No core is needed to ask what the program is.
        QProcessEnvironment environment = cliEnvironment();
        environment.insert("QUORVEXPRO_HOME", QDir(work.path()).filePath("nowhere"));
        const CliRun run = cli(arguments, {}, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(QRegularExpression(pattern).match(run.out).hasMatch(), qPrintable(run.out));
    }

    void jsonEventsCarryEveryField_data() {
        QTest::addColumn<QStringList>("mode");
        QTest::newRow("in process") << QStringList{};
        QTest::newRow("isolated") << QStringList{"--isolate"};
    }

    void jsonEventsCarryEveryField() {
        QFETCH(QStringList, mode);
        const QString scenes = writeFile("pair.json", TwoOutputScenes);
        const QString clip = shortClip();
        const QString missing = QDir(work.path()).filePath("missing.mkv");
        // The mode is part of the folder's name. In a shared folder the second row would find the
        // first row's files and get names with a number.
        const QString outputs = QDir(work.path()).filePath("fields" + mode.join(""));
        const CliRun run = cli(mode + QStringList{"--scenes", scenes, "--scene", "pair", "--output-dir",
                                                  outputs, "--parallel", "2", "--json", clip, missing});
        // The missing input fails while the clip succeeds, and one failed item is enough for exit
        // code 1.
        QCOMPARE(run.exitCode, 1);

        // Every line is an event, and every event carries its time, in order.
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // jsonLines drops what does not parse, so equal counts mean that no line was something
        // other than an event.
        QCOMPARE(run.events.size(), lines.size());
        QDateTime previous;
        for (const QJsonObject& event : run.events) {
            const QDateTime time = QDateTime::fromString(event["time"].toString(), Qt::ISODateWithMs);
            QVERIFY2(time.isValid() && time.timeSpec() == Qt::UTC, qPrintable(event["time"].toString()));
            // Equal times are accepted, because two events can fall within the same millisecond.
            QVERIFY(!previous.isValid() || previous <= time);
            previous = time;
        }

        // The documented fields of each event and their JSON types: s string, n number, b bool, a array, N
        // number or null.
        const QMap<QString, QString> fields{
            {"batchStarted",
             "tool:s version:s ffmpeg:s coreInterface:n coreHome:s scene:s outputDirectory:s items:n "
             "parallel:n skipExisting:b"},
            {"started", "item:n file:s"},
            {"outputResolved", "item:n file:s output:s"},
            {"progress", "item:n file:s percent:n frames:n fps:n speed:n elapsed:n eta:N"},
            {"completed", "item:n file:s output:s outputs:a elapsed:n"},
            {"failed", "item:n file:s error:s started:b logFolder:s"},
            {"batchFinished", "succeeded:n failed:n skipped:n stopped:b logFolder:s"},
        };
        for (const QJsonObject& event : run.events) {
            const QString name = event["event"].toString();
            QVERIFY2(fields.contains(name), qPrintable(name));
            // A description such as "eta:N" is split at the colon into the key eta and the type
            // letter N.
            for (const QString& field : fields[name].split(' ')) {
                const QString key = field.section(':', 0, 0);
                const QChar type = field.section(':', 1)[0];
                // A key that is absent gives an undefined value, which is no string, number, bool
                // or array and not null either. A missing field therefore fails the type check,
                // even where null is allowed.
                const QJsonValue value = event[key];
                const bool ok = type == 's'   ? value.isString()
                                : type == 'n' ? value.isDouble()
                                : type == 'b' ? value.isBool()
                                : type == 'a' ? value.isArray()
                                              : value.isDouble() || value.isNull();
                QVERIFY2(ok, qPrintable(name + "." + key));
            }
            // The two extra fields are "event" and "time", which the events have in common and the
            // table leaves out. The progress row lists 8 fields, so such an event must have 10.
            QCOMPARE(event.size(), fields[name].split(' ').size() + 2); // and nothing undocumented
        }

        const QJsonObject started = eventsNamed(run.events, "batchStarted").value(0);
        QCOMPARE(run.events.first(), started);
        QCOMPARE(started["tool"].toString(), QString("orvanta-cli"));
        QCOMPARE(started["coreInterface"].toInt(), 4);
        QCOMPARE(started["items"].toInt(), 2);
        QCOMPARE(started["parallel"].toInt(), 2);
        QCOMPARE(started["scene"].toString(), QString("pair"));

        // Parallel batches name the outputs before running the item; the stream says it once.
        const QList<QJsonObject> resolved = eventsNamed(run.events, "outputResolved");
        QCOMPARE(filesOf(resolved), (QStringList{clip, missing}));
        QCOMPARE(resolved[0]["output"].toString(), QDir(outputs).filePath("short.mp4"));
        // Only the clip can complete. Its event carries the first output by itself in "output" and
        // the full list, in the order of the scene's nodes, in "outputs".
        const QList<QJsonObject> completed = eventsNamed(run.events, "completed");
        QCOMPARE(completed.size(), 1);
        const QStringList written{QDir(outputs).filePath("short.mp4"),
                                  QDir(outputs).filePath("short_copy.mkv")};
        QCOMPARE(completed[0]["output"].toString(), written[0]);
        QCOMPARE(completed[0]["outputs"].toArray().toVariantList(),
                 QVariantList(written.begin(), written.end()));
        for (const QString& file : written) {
            // The clip has 25 frames, and both outputs are fed by the same encoder, so both must
            // hold all of them.
            QVERIFY2(probeMedia(file.toStdString()).video.packets == 25, qPrintable(file));
        }
        int rated = 0;
        for (const QJsonObject& progress : eventsNamed(run.events, "progress")) {
            QVERIFY(progress["percent"].toDouble() >= 0 && progress["percent"].toDouble() <= 100);
            QVERIFY(progress["frames"].toInt() >= 0 && progress["frames"].toInt() <= 25);
            QVERIFY(progress["fps"].toDouble() >= 0);
            // The rates come with the percentages, in a worker process as here.
            rated += progress["frames"].toInt() > 0 && progress["fps"].toDouble() > 0 &&
                     progress["speed"].toDouble() > 0 && progress["eta"].isDouble();
        }
        // One rated event is enough. A clip of one second may be finished after very few progress
        // events, and early ones may not have a rate yet.
        QVERIFY2(rated >= 1, qPrintable(run.out));
        const QList<QJsonObject> failed = eventsNamed(run.events, "failed");
        QCOMPARE(filesOf(failed), QStringList{missing});
        QVERIFY(failed[0]["error"].toString().startsWith("Cannot open input file"));
        QCOMPARE(failed[0]["logFolder"].toString(), QDir(work.path()).filePath("data/QuorvexPro/logs"));
        const QJsonObject finished = run.events.last();
        QCOMPARE(finished["event"].toString(), QString("batchFinished"));
        QCOMPARE(finished["succeeded"].toInt(), 1);
        QCOMPARE(finished["failed"].toInt(), 1);
        QCOMPARE(finished["skipped"].toInt(), 0);
        QCOMPARE(finished["stopped"].toBool(), false);
    }

    void progressBeatsWithoutADuration() {
        // A raw stream has no duration, so no percentage moves; the heartbeat still reports rates.
        const QString raw =
            fixtures->make("raw.h264", {"-f", "lavfi", "-t", "6", "-i", "testsrc2=size=640x480:rate=25",
                                        "-c:v", "libx264", "-preset", "ultrafast", "-f", "h264"});
        // An encoder slow enough that the item runs for seconds however fast the machine is.
        const QString scenes = writeFile("steady.json", R"json({ "version": 1, "scenes": [
  { "name": "steady", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "slower", "threads": "1" } },
    { "type": "output", "container": "mp4", "extension": "mp4", "video": "v" } ] } ] })json");
        const CliRun run = cli({"--scenes", scenes, "--scene", "steady", "--output-dir",
                                QDir(work.path()).filePath("beat"), "--json", raw});
        QCOMPARE(run.exitCode, 0);
        QList<QDateTime> times;
        int rated = 0;
        for (const QJsonObject& event : run.events) {
            const QString name = event["event"].toString();
            // Start and completion are collected along with the progress events, so the stretch
            // before the first heartbeat and the one after the last are measured too.
            if (name == "started" || name == "progress" || name == "completed") {
                times.append(QDateTime::fromString(event["time"].toString(), Qt::ISODateWithMs));
            }
            // An event with 100 percent may close the item and is left out. Before that no share
            // of an unknown length can be given, so the percentage must stay 0 and the remaining
            // time must be null.
            if (name == "progress" && event["percent"].toDouble() < 100) {
                QCOMPARE(event["percent"].toDouble(), 0.0);
                QVERIFY(event["eta"].isNull());
                rated += event["frames"].toInt() > 0 && event["fps"].toDouble() > 0 &&
                         event["speed"].toDouble() > 0;
            }
        }
        // If the item ended sooner, there might be no heartbeat at all and the check of the gaps
        // would pass without having tested anything.
        QVERIFY2(times.first().msecsTo(times.last()) >= 1000, "the item must run for more than a second");
        QVERIFY(rated >= 1);
        for (int i = 1; i < times.size(); ++i) {
            // At least once a second; the margin is for a loaded machine.
            QVERIFY2(times[i - 1].msecsTo(times[i]) <= 1500, qPrintable(run.out));
        }
    }

    void skipExistingSkipsOnlyCompleteItems() {
        const QString clip = shortClip();
        const QString other = QDir(work.path()).filePath("fixtures/other.mkv");
        // The temporary folder is shared, so the copy may be there already, and QFile::copy
        // refuses to overwrite.
        QVERIFY(QFile::exists(other) || QFile::copy(clip, other));
        const QString outputs = QDir(work.path()).filePath("skip");
        // This run makes short.mp4 and leaves the record by which the next run recognises the clip
        // as done.
        QCOMPARE(cli({"--scene", "fast", "--output-dir", outputs, clip}).exitCode, 0);
        // An empty file under the first name is not a finished output, and it is not overwritten either.
        QVERIFY(!writeFile("skip/other.mp4", {}).isEmpty());

        const CliRun run =
            cli({"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json", clip, other});
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> skipped = eventsNamed(run.events, "skipped");
        QCOMPARE(filesOf(skipped), QStringList{clip});
        QCOMPARE(skipped[0]["reason"].toString(), QString("outputsExist"));
        QCOMPARE(skipped[0]["outputs"].toArray().toVariantList(),
                 QVariantList{QDir(outputs).filePath("short.mp4")});
        // Only the second input is started: a skipped item has a "skipped" event in place of
        // "started" and "completed".
        QCOMPARE(filesOf(eventsNamed(run.events, "started")), QStringList{other});
        // The empty other.mp4 is neither taken for a result nor replaced, so the name is occupied
        // and the output moves on to "other (1).mp4".
        QCOMPARE(eventsNamed(run.events, "completed").value(0)["output"].toString(),
                 QDir(outputs).filePath("other (1).mp4"));
        QCOMPARE(run.events.last()["skipped"].toInt(), 1);
        QCOMPARE(run.events.last()["succeeded"].toInt(), 1);
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name),
                 (QStringList{"other (1).mp4", "other.mp4", "short.mp4"}));
    }

    // Two inputs of one base name from different folders: each re-run finds its own output, in list order.
    void skipExistingTellsInputsOfOneNameApart() {
        const QString clip = shortClip();
        QStringList inputs;
        // Both copies are called short.mkv and have the same contents, so only the folder tells
        // the two inputs apart.
        for (const QString folder : {"first", "second"}) {
            QDir().mkpath(QDir(work.path()).filePath("fixtures/" + folder));
            inputs.append(QDir(work.path()).filePath("fixtures/" + folder + "/short.mkv"));
            QVERIFY(QFile::exists(inputs.last()) || QFile::copy(clip, inputs.last()));
        }
        const QString outputs = QDir(work.path()).filePath("same-name");
        // Only the first input is made here and gets short.mp4. In the next run the second one
        // must not be taken for done just because a file of its expected name exists.
        QCOMPARE(cli({"--scene", "fast", "--output-dir", outputs, inputs[0]}).exitCode, 0);

        CliRun run = cli(
            {"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json", inputs[0], inputs[1]});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesOf(eventsNamed(run.events, "skipped")), QStringList{inputs[0]});
        // The name short.mp4 belongs to the first input, so the second gets the next free number.
        QCOMPARE(eventsNamed(run.events, "completed").value(0)["output"].toString(),
                 QDir(outputs).filePath("short (1).mp4"));

        run = cli(
            {"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json", inputs[0], inputs[1]});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesOf(eventsNamed(run.events, "skipped")), inputs);
        // The skip event names the numbered file. This shows that the output was looked up for
        // this very input and not derived again from its base name.
        QCOMPARE(eventsNamed(run.events, "skipped").value(1)["outputs"].toArray().toVariantList(),
                 QVariantList{QDir(outputs).filePath("short (1).mp4")});
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name),
                 (QStringList{"short (1).mp4", "short.mp4"}));
    }

    // Camera cards with the same clip names, split over slices that run one after another into one folder:
    // the first submission makes every clip once, and submitting the same slices again makes nothing.
    void sameNamesAcrossSlicesAreEachMadeOnce_data() {
        QTest::addColumn<int>("slices");
        QTest::newRow("2 slices") << 2;
        QTest::newRow("3 slices") << 3;
        QTest::newRow("4 slices") << 4;
    }

    void sameNamesAcrossSlicesAreEachMadeOnce() {
        QFETCH(int, slices);
        const QString base = QStringLiteral("cards-%1").arg(slices);
        QStringList inputs;
        // The order is card1/A001, card1/A002, card2/A001, card2/A002. Cut into two slices, the
        // same names end up in different processes; four slices give every file a process of its
        // own.
        for (const QString card : {"card1", "card2"}) {
            for (const QString name : {"A001.mov", "A002.mov"}) {
                inputs.append(clip(base + "/" + card, name));
            }
        }
        // The clips were made in folders below base, so base exists by now, which writeFile needs.
        const QString list = writeFile(base + "/list.txt", inputs.join('\n').toUtf8());
        const QString outputs = at(base + "/out");
        for (int round = 0; round < 2; ++round) {
            QStringList completed;
            QStringList skipped;
            // The slices run one after another, as tasks of a farm might. A later process
            // therefore learns what the earlier ones made only from the output folder.
            for (int slice = 0; slice < slices; ++slice) {
                const CliRun run =
                    cli({"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json",
                         "--files-from", list, "--slice", QStringLiteral("%1/%2").arg(slice).arg(slices)});
                QCOMPARE(run.exitCode, 0);
                completed += filesOf(eventsNamed(run.events, "completed"));
                skipped += filesOf(eventsNamed(run.events, "skipped"));
            }
            // The lists of the slices were joined in the order of the runs. Sorting them makes the
            // comparison independent of how the inputs were divided.
            completed.sort();
            skipped.sort();
            QStringList all = inputs;
            all.sort();
            // The first round completes all four inputs and skips none, and the second round does
            // the reverse.
            QCOMPARE(completed, round == 0 ? all : QStringList());
            QCOMPARE(skipped, round == 0 ? QStringList() : all);
            // Checked after both rounds: a second round that made something again would add a file
            // such as "A001 (2).mp4".
            QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name),
                     (QStringList{"A001 (1).mp4", "A001.mp4", "A002 (1).mp4", "A002.mp4"}));
        }
    }

    // A retry after a failure makes the item that failed and skips the one that worked.
    void aRetryMakesWhatFailedAndSkipsWhatWorked_data() {
        QTest::addColumn<QStringList>("mode");
        QTest::newRow("in process") << QStringList{};
        QTest::newRow("isolated") << QStringList{"--isolate"};
    }

    void aRetryMakesWhatFailedAndSkipsWhatWorked() {
        QFETCH(QStringList, mode);
        // Each mode has a folder of its own, so the second row does not start with the first row's
        // finished files.
        const QString base = mode.isEmpty() ? "retry" : "retry-isolated";
        QDir().mkpath(at(base + "/a"));
        const QString broken = writeFile(base + "/a/clip.mkv", QByteArray("not a video ").repeated(50));
        const QString good = clip(base + "/b", "clip.mkv");
        const QString outputs = at(base + "/out");
        // With --parallel 1 the broken file is dealt with before the good one. It fails and must
        // give up the name clip.mp4, which the good one then takes.
        const QStringList arguments =
            mode + QStringList{"--scene", "fast", "--output-dir", outputs, "--parallel", "1", "--json"};
        CliRun run = cli(arguments + QStringList{broken, good});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(filesOf(eventsNamed(run.events, "failed")), QStringList{broken});
        QCOMPARE(eventsNamed(run.events, "completed").value(0)["output"].toString(),
                 QDir(outputs).filePath("clip.mp4"));

        // The broken file is replaced by a copy of the good one. Both inputs now have the same
        // name and contents and differ only in their path, so a match on anything less would skip
        // the wrong one.
        QVERIFY(QFile::remove(broken) && QFile::copy(good, broken));
        run = cli(arguments + QStringList{"--skip-existing", broken, good});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesOf(eventsNamed(run.events, "skipped")), QStringList{good});
        QCOMPARE(filesOf(eventsNamed(run.events, "completed")), QStringList{broken});
        // clip.mp4 belongs to the input that worked, so the repaired one gets the next number and
        // does not replace it.
        QCOMPARE(eventsNamed(run.events, "completed").value(0)["output"].toString(),
                 QDir(outputs).filePath("clip (1).mp4"));
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name), (QStringList{"clip (1).mp4", "clip.mp4"}));
    }

    // Neither the input itself nor a file that only has an output's name is taken for a finished output.
    void onlyRecordedOutputsCountAsDone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the input in the output folder") << "input";
        QTest::newRow("an unrelated file of the name") << "unrelated";
        QTest::newRow("a changed scene") << "scene";
        QTest::newRow("a changed input") << "changed input";
        QTest::newRow("a record by hand") << "by hand";
        QTest::newRow("a record of another format") << "format";
    }

    void onlyRecordedOutputsCountAsDone() {
        QFETCH(QString, kind);
        // The folder is named after the row, with blanks turned into dashes, so that no row sees
        // the record of another.
        const QString folder = at("recorded-" + QString(kind).replace(' ', '-'));
        QDir().mkpath(folder);
        const QString input = QDir(folder).filePath("clip.mp4");
        QVERIFY(QFile::copy(clip("recorded-source", "clip.mkv"), input));
        // Not const, because one row points it at a changed scene file. The lambda below captures
        // by reference and picks up the new value.
        QString scenes = writeFile("recorded-scenes.json", Scenes);
        // The program runs inside the folder with a relative input and no --output-dir, so its
        // outputs land beside the input. That is how an input called clip.mp4 comes to stand where
        // its own output would go.
        const auto run = [&] {
            QProcess process;
            process.setProcessEnvironment(cliEnvironment());
            process.setWorkingDirectory(folder);
            process.start(ORVANTA_CLI,
                          {"--scenes", scenes, "--scene", "fast", "--skip-existing", "--json", "clip.mp4"});
            process.waitForFinished(120000);
            return jsonLines(QString::fromUtf8(process.readAllStandardOutput()));
        };
        const QString record = QDir(folder).filePath(".orvanta-completed.json");
        // clip.mp4 is the input itself, so the first free name for its output is the one with (1).
        QString expected = "clip (1).mp4";
        if (kind == "unrelated") {
            QVERIFY(QFile::rename(input, QDir(folder).filePath("clip.mkv")));
            QVERIFY(QFile::copy(QDir(folder).filePath("clip.mkv"), input));
        }
        if (kind == "scene" || kind == "changed input") {
            // This run makes "clip (1).mp4" and records it. The change that follows means the
            // record no longer fits, so the next run has to encode again and takes the name with
            // (2).
            QCOMPARE(eventsNamed(run(), "completed").size(), 1);
            if (kind == "scene") {
                scenes =
                    writeFile("recorded-scenes.json", QByteArray(Scenes).replace("ultrafast", "superfast"));
            } else {
                QFile file(input);
                QVERIFY(file.open(QIODevice::ReadWrite));
                // Only the modification time moves, by a minute. Size and contents stay the same,
                // and this must already count as a changed input.
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                         QFileDevice::FileModificationTime));
            }
            expected = "clip (2).mp4";
        }
        if (kind == "by hand" || kind == "format") {
            // The input as its own output, and an output that is not there: neither proves anything.
            QVERIFY(QFile::copy(input, QDir(folder).filePath("clip (1).mp4")));
            // The entry claims clip.mp4, the input, as the finished output. The first arg fills %1
            // with the path and the second fills both places of %2 with the size, so the claimed
            // sizes do match the file.
            const QByteArray entry = QStringLiteral(R"({"input": {"path": "%1", "size": %2, "modified": 0},
                                   "scene": {"name": "fast", "hash": "sha256:0"},
                                   "outputs": [{"name": "clip.mp4", "size": %2}]})")
                                         .arg(QFileInfo(input).canonicalFilePath())
                                         .arg(QFileInfo(input).size())
                                         .toUtf8();
            // The two rows write the same entry and differ only in the format number, 2 for the
            // "format" row and 1 for the one written by hand.
            QVERIFY(!writeFile(record, R"({"orvantaCompleted": )" + QByteArray(kind == "format" ? "2" : "1") +
                                           R"(, "items": [)" + entry + "]}")
                         .isEmpty());
            // The copy made above occupies "clip (1).mp4", so a new output gets the name with (2).
            expected = "clip (2).mp4";
        }
        const QList<QJsonObject> events = run();
        QCOMPARE(eventsNamed(events, "skipped").size(), 0);
        QCOMPARE(eventsNamed(events, "completed").value(0)["output"].toString(),
                 QDir(folder).filePath(expected));
        // Now the record proves it.
        QCOMPARE(eventsNamed(run(), "skipped").size(), 1);
    }

    // The leftovers of a node that was lost: cleared once they are old enough, and never a copy per retry.
    void leftoversOfAnotherHostCostNoCopyPerRetry_data() {
        // In the first row the leftovers count as dead, so they are cleared and the output gets
        // the plain name clip.mp4. In the second they might belong to a live run elsewhere, so
        // they stay and the output takes "clip (1).mp4".
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<QString>("output");
        QTest::newRow("an hour old") << 3600 << "clip.mp4";
        QTest::newRow("a moment old") << 0 << "clip (1).mp4";
    }

    void leftoversOfAnotherHostCostNoCopyPerRetry() {
        QFETCH(int, ageSeconds);
        QFETCH(QString, output);
        const QString outputs = at(QStringLiteral("lost-node-%1").arg(ageSeconds));
        QDir().mkpath(outputs);
        // The empty file under the final name is the placeholder with which a run keeps that name
        // while its data goes to the partial file.
        QVERIFY(!writeFile(QDir(outputs).filePath("clip.mp4"), {}).isEmpty());
        // The partial file's name carries a process number and a host. A number from another host
        // says nothing about the processes running here, so only the age of the file is left to go
        // by.
        const QString partial = QDir(outputs).filePath("clip.mp4.4242@node17.partial");
        QFile stale(partial);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("half a file");
        // Flushed before the time is set: data written out afterwards would move the modification
        // time back to the present and undo it.
        QVERIFY(stale.flush());
        QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                  QFileDevice::FileModificationTime));
        stale.close();
        const QString input = clip("lost-node-input", "clip.mkv");
        // The first run makes the file and the next two skip it. Without that, each retry on top
        // of leftovers that may not be cleared would add another numbered copy.
        for (int run = 0; run < 3; ++run) {
            const CliRun done =
                cli({"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json", input});
            QCOMPARE(done.exitCode, 0);
            QCOMPARE(eventsNamed(done.events, run == 0 ? "completed" : "skipped").size(), 1);
        }
        QStringList expected{output};
        // In the row with fresh leftovers the placeholder and the partial file must still be
        // there, and the names are added in the order in which the listing sorts them.
        if (ageSeconds == 0) {
            expected += QStringList{"clip.mp4", "clip.mp4.4242@node17.partial"};
        }
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name), expected);
    }

    // Two runs on one host name in PID namespaces of their own: the second's leftover clearing must not take
    // the first's live partial file for a dead process's, whatever pid it carries.
    void runsInSeparatePidNamespacesKeepEachOthersWork() {
        // Asks the system with a harmless command first. A code other than 0, which includes
        // unshare not being installed, skips the test instead of failing it.
        if (QProcess::execute("unshare", {"--pid", "--fork", "--mount-proc", "true"}) != 0) {
            QSKIP("unshare --pid is not permitted here");
        }
        // Twenty seconds at 25 frames a second give the 500 packets that are checked at the end.
        // The length also has to keep this run busy until the second one has finished.
        const QString input = fixtures->make("namespaced.mkv", {"-f", "lavfi", "-t", "20", "-i",
                                                                "testsrc2=size=640x480:rate=25", "-c:v",
                                                                "libx264", "-preset", "ultrafast"});
        const QString outputs = at("namespaces");
        QProcess first;
        first.setProcessEnvironment(cliEnvironment());
        // Isolated, so that the partial file carries a worker's pid, which the other namespace may not have.
        first.start("unshare", {"--pid", "--fork", "--mount-proc", ORVANTA_CLI, "--isolate", "--scene",
                                "fast", "--output-dir", outputs, "--json", input});
        QByteArray seen;
        // A progress event shows that the first run is encoding, so its partial file is in the
        // folder when the second run starts and looks for leftovers.
        while (!seen.contains("\"progress\"") && first.waitForReadyRead(60000)) {
            seen += first.readAllStandardOutput();
        }
        QVERIFY2(seen.contains("\"progress\""), seen.constData());
        QProcess second;
        second.setProcessEnvironment(cliEnvironment());
        // This input is a short clip of the same base name, so both runs want namespaced.mp4 and
        // the second one comes upon the first one's files.
        second.start("unshare", {"--pid", "--fork", "--mount-proc", ORVANTA_CLI, "--scene", "fast",
                                 "--output-dir", outputs, "--json", clip("namespaces-in", "namespaced.mkv")});
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(second.exitCode(), 0);
        // If the first run were over already, there would have been no live partial file to
        // protect and the test would prove nothing.
        QVERIFY2(first.state() != QProcess::NotRunning, "the runs must overlap");
        QVERIFY(first.waitForFinished(120000));
        seen += first.readAllStandardOutput();
        QVERIFY2(first.exitCode() == 0, seen.right(1000).constData());
        // The first run must still have its plain name, and the 500 packets show that its file was
        // neither removed nor started anew on the way.
        QCOMPARE(completedOutputs(seen), QStringList{QDir(outputs).filePath("namespaced.mp4")});
        QCOMPARE(probeMedia(QDir(outputs).filePath("namespaced.mp4").toStdString()).video.packets, 500L);
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name),
                 (QStringList{"namespaced (1).mp4", "namespaced.mp4"}));
    }

    // The same list submitted twice at once with --skip-existing: every input is made once, by one of them.
    void aListSubmittedTwiceAtOnceMakesEachInputOnce() {
        QStringList inputs;
        for (const QString name : {"one.mkv", "two.mkv", "three.mkv"}) {
            inputs.append(clip("twice", name, 2));
        }
        const QString outputs = at("twice-out");
        // QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 2; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            // Both processes get the same list, one working on a single item and the other on two
            // at once, so that they go through it at different speeds and meet at different
            // points.
            startCli(*runs.back(),
                     QStringList{"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json",
                                 "--parallel", i == 0 ? "1" : "2"} +
                         inputs,
                     REFCORE_HOME, false);
        }
        QStringList completed;
        QStringList skipped;
        for (auto& run : runs) {
            QVERIFY(run->waitForFinished(120000));
            QCOMPARE(run->exitCode(), 0);
            const QList<QJsonObject> events = jsonLines(QString::fromUtf8(run->readAllStandardOutput()));
            // The events of both runs are added together; which run made which input is a matter
            // of timing and is not checked.
            completed += filesOf(eventsNamed(events, "completed"));
            skipped += filesOf(eventsNamed(events, "skipped"));
        }
        completed.sort();
        skipped.sort();
        QStringList all = inputs;
        all.sort();
        // Taken over both runs, each input is completed once and skipped once. A file without a
        // number for every input confirms that nothing was made twice.
        QCOMPARE(completed, all);
        QCOMPARE(skipped, all);
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name),
                 (QStringList{"one.mp4", "three.mp4", "two.mp4"}));
    }

    // Names that are no UTF-8 keep their bytes from the argument to the output, absolute or relative, in
    // process or in a worker; people see them escaped.
    void namesThatAreNoUtf8KeepTheirBytes_data() {
        // The prefix is put in front of the names inside a shell command, so $PWD is expanded by
        // the shell and not by the test.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("mode");
        QTest::newRow("absolute") << "$PWD/"
                                  << "";
        QTest::newRow("relative") << ""
                                  << "";
        QTest::newRow("relative, isolated") << ""
                                            << "--isolate";
    }

    void namesThatAreNoUtf8KeepTheirBytes() {
        QFETCH(QString, prefix);
        QFETCH(QString, mode);
        // The row's name becomes part of the folder, with blanks turned into dashes and the comma
        // removed, as in bytes-relative-isolated.
        const std::filesystem::path folder =
            at(QStringLiteral("bytes-%1").arg(QTest::currentDataTag()).replace(' ', '-').replace(',', ""))
                .toStdString();
        std::filesystem::create_directories(folder);
        const std::string source = clip("bytes-source", "clip.mkv").toStdString();
        // The bytes E9 and E8 cannot stand alone in UTF-8. The two names differ in this byte only,
        // so a conversion that put the same substitute for both would make them collide.
        for (const char* name : {"caf\xe9.mkv", "caf\xe8.mkv"}) {
            std::filesystem::copy_file(source, folder / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        // A QString cannot carry such bytes to the program, so the shell makes them with printf,
        // where octal 351 is E9 and 350 is E8. $0 is the folder and $1 the program, and exec
        // replaces the shell, so the exit status is the program's own.
        process.start("sh",
                      {"-c",
                       QStringLiteral("cd \"$0\" && exec \"$1\" --scene fast --output-dir out --json %1 "
                                      "\"%2$(printf 'caf\\351.mkv')\" \"%2$(printf 'caf\\350.mkv')\"")
                           .arg(mode, prefix),
                       QString::fromStdString(folder.string()), ORVANTA_CLI});
        QVERIFY(process.waitForFinished(120000));
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 QByteArray::number(process.exitCode()) + ": " + err.right(1500) + out.right(500));
        // The names are compared as plain bytes. Unlike the listings with QDir::Files,
        // directory_iterator also returns names with a leading dot, so the record and its lock
        // file belong to the expected set.
        std::set<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) {
            written.insert(entry.path().filename().string());
        }
        const std::set<std::string> expected{".orvanta-completed.json", ".orvanta-completed.lock",
                                             "caf\xe8.mp4", "caf\xe9.mp4"};
        // On failure the names are joined with bars and percent-encoded, so that the odd bytes
        // stay readable in the message.
        QVERIFY2(written == expected,
                 QByteArray::fromStdString(std::accumulate(written.begin(), written.end(), std::string(),
                                                           [](std::string all, const std::string& name) {
                                                               return all + name + "|";
                                                           }))
                     .toPercentEncoding()
                     .constData());
        QCOMPARE(probeMedia((folder / "out" / "caf\xe9.mp4").string()).video.packets, 10L);
        // For people the byte is written as \xE9, and JSON doubles the backslash in a string. The
        // raw literals here therefore have two backslashes.
        QVERIFY2(out.contains(R"(caf\\xE9.mp4")") && out.contains(R"(caf\\xE8.mp4")"), out.constData());
        // QTemporaryDir cannot remove names that are no UTF-8.
        std::filesystem::remove_all(folder);
    }

    void filesFromAndSlices_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("files");
        // One list with several peculiarities: a line ending with a carriage return, an empty
        // line, a name with a blank, and a last line without a line break. It must give exactly
        // four names.
        const QByteArray list = "a.mkv\r\n\nb c.mkv\nd.mkv\ne.mkv";
        const QString listFile = writeFile("list.txt", list);
        const QStringList all{"a.mkv", "b c.mkv", "d.mkv", "e.mkv"};
        QTest::newRow("list file") << QStringList{"--files-from", listFile} << QByteArray() << all;
        QTest::newRow("standard input") << QStringList{"--files-from", "-"} << list << all;
        QTest::newRow("arguments first")
            << QStringList{"x.mkv", "--files-from", listFile} << QByteArray() << QStringList{"x.mkv"} + all;
        // The expected slices fit bounds in whole numbers, from n*i/count up to n*(i+1)/count.
        // With 4 files, slice 1/3 runs from 4/3 = 1 to 8/3 = 2 and holds one file; slice 2/3 runs
        // from 2 to 4 and holds two.
        QTest::newRow("slice 0/2") << QStringList{"--files-from", listFile, "--slice", "0/2"} << QByteArray()
                                   << all.mid(0, 2);
        QTest::newRow("slice 1/2") << QStringList{"--files-from", listFile, "--slice", "1/2"} << QByteArray()
                                   << all.mid(2, 2);
        QTest::newRow("slice 1/3") << QStringList{"--files-from", listFile, "--slice", "1/3"} << QByteArray()
                                   << all.mid(1, 1);
        QTest::newRow("slice 2/3") << QStringList{"--files-from", listFile, "--slice", "2/3"} << QByteArray()
                                   << all.mid(2, 2);
        QTest::newRow("slice 5/6") << QStringList{"--files-from", listFile, "--slice", "5/6"} << QByteArray()
                                   << all.mid(3, 1);
        // With more slices than files some come out empty: 0/6 runs from 0 to 4/6 = 0. A farm task
        // that gets such a slice has nothing to do, and that is no error.
        QTest::newRow("empty slice 0/6")
            << QStringList{"--files-from", listFile, "--slice", "0/6"} << QByteArray() << QStringList{};
        // The length is passed because the constructor would otherwise stop at the first NUL. It
        // takes in the literal's own terminator too, so the list ends with two NULs, which must
        // not produce an empty fourth name. Here -x is a file and not an option, and the line
        // break is part of a name.
        QTest::newRow("NUL-separated")
            << QStringList{"--null", "--files-from",
                           writeFile("list0.txt", QByteArray("a.mkv\0-x\0b c\n.mkv\0", 19))}
            << QByteArray() << QStringList{"a.mkv", "-x", "b c\n.mkv"};
        // The last name has no NUL after it and still counts, just as the last line of a line list
        // does without its line break.
        QTest::newRow("NUL-separated, -0, standard input")
            << QStringList{"-0", "--files-from", "-"} << QByteArray("d.mkv\0e.mkv", 11)
            << QStringList{"d.mkv", "e.mkv"};
    }

    void filesFromAndSlices() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, files);
        // None of the files exist, so each item fails at once and names itself.
        const CliRun run = cli(QStringList{"--scene", "fast", "--json", "--parallel", "1", "--output-dir",
                                           QDir(work.path()).filePath("slices")} +
                                   arguments,
                               input);
        // An empty slice has no item that could fail, so the run ends with 0. In the other rows
        // all the files are missing and the code is 1.
        QCOMPARE(run.exitCode, files.isEmpty() ? 0 : 1);
        QCOMPARE(eventsNamed(run.events, "batchStarted").value(0)["items"].toInt(), files.size());
        // The run uses --parallel 1, so the failures come in the order of the list and can be
        // compared unsorted.
        QCOMPARE(filesOf(eventsNamed(run.events, "failed")), files);
    }

    void listsThatCannotBeReadAsAskedAreRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // Read as lines, this list would be a single name with a NUL in it. The message should
        // lead the user to --null instead of reporting a strange missing file.
        QTest::newRow("NUL in a line list")
            << QStringList{"--files-from", writeFile("nul-in-lines.txt", QByteArray("a.mkv\0b.mkv\n", 12))}
            << "has NUL bytes in it; a list that find -print0 wrote needs --null.";
        // /dev/zero has no end, so a program that read the whole list first would go on until
        // memory ran out. The size limit is what ends the reading, with --null and without.
        QTest::newRow("endless list")
            << QStringList{"--files-from", "/dev/zero"} << "is larger than 64 MiB; split it.";
        QTest::newRow("endless NUL list")
            << QStringList{"--null", "--files-from", "/dev/zero"} << "is larger than 64 MiB; split it.";
    }

    void listsThatCannotBeReadAsAskedAreRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const CliRun run =
            cli(QStringList{"--scene", "fast", "--output-dir", at("refused-lists")} + arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        // The list is refused before the batch begins, so not even the output folder may have been
        // created.
        QVERIFY(!QFileInfo::exists(at("refused-lists")));
    }

    // Every name the file system takes can be written: the partial file's name is the one shortened.
    void aLongInputNameIsWritten() {
        // Common file systems allow 255 bytes in a name. The 250 bytes used here fit, but a
        // process number, a host and ".partial" added to the end would go over the limit.
        const QString name = QString(246, 'n') + ".mkv"; // 250 bytes; its output "nnn....mp4" too
        const QString input = clip("long-names", name);
        const QString outputs = at("long-names-out");
        const CliRun run = cli({"--scene", "fast", "--output-dir", outputs, "--json", input});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(QDir(outputs).entryList(QDir::Files), QStringList{QString(246, 'n') + ".mp4"});
        QCOMPARE(probeMedia(QDir(outputs).filePath(QString(246, 'n') + ".mp4").toStdString()).video.packets,
                 10L);
    }

    // A scene whose outputs would be named like partial files is refused before anything is written.
    void aPartialExtensionIsRefused() {
        // Based on the standard scene; the replaced text has to match its spelling to the
        // character.
        const QString scenes =
            writeFile("partial-scenes.json",
                      QByteArray(Scenes).replace(R"("extension": "mp4")", R"("extension": "partial")"));
        const QString outputs = at("partial-out");
        const CliRun run = cli({"--scenes", scenes, "--scene", "fast", "--output-dir", outputs, "--json",
                                clip("partial-in", "clip.mkv")});
        // The scene can be loaded and listed like any other, so the refusal comes as a failure of
        // the item with code 1 and not as a wrong argument with code 2.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            eventsNamed(run.events, "failed").value(0)["error"].toString().contains("ends in \".partial\""),
            qPrintable(run.out));
        QVERIFY(QDir(outputs).entryList(QDir::Files).isEmpty());
    }

    // A farm task's CPUs, not the node's, bound --parallel auto.
    void parallelAutoKeepsWithinTheTasksCpus_data() {
        QTest::addColumn<QString>("cpus");
        QTest::addColumn<int>("parallel");
        QTest::newRow("2 CPUs") << "2" << 1;
        QTest::newRow("4 CPUs") << "4" << 2;
    }

    void parallelAutoKeepsWithinTheTasksCpus() {
        QFETCH(QString, cpus);
        QFETCH(int, parallel);
        // With fewer cores the machine itself could be the tighter bound, and the expected numbers
        // would not hold.
        if (QThread::idealThreadCount() < 4) {
            QSKIP("needs a machine with 4 cores or more");
        }
        QProcessEnvironment environment = cliEnvironment();
        // Slurm sets this variable for the tasks it starts, so entering it makes the run look like
        // such a task.
        environment.insert("SLURM_CPUS_PER_TASK", cpus);
        // Four files, so their number does not limit the result, which is 2 at most. None of them
        // exists, and that is enough here, since batchStarted reports the parallel count before
        // any item runs.
        const CliRun run = cli({"--scene", "fast", "--json", "--output-dir", at("task-cpus"), "a.mkv",
                                "b.mkv", "c.mkv", "d.mkv"},
                               {}, environment);
        QCOMPARE(eventsNamed(run.events, "batchStarted").value(0)["parallel"].toInt(), parallel);
    }

    // A worker process encodes with the threads its row has in the batch's schedule, as an item in process
    // does.
    void isolatedItemsTakeTheScheduledThreads() {
        if (QThread::idealThreadCount() < 4) {
            QSKIP("needs a machine with 4 cores or more");
        }
        // The lengths differ by a factor of ten, so that the schedule has a reason to give the two
        // items different numbers of threads.
        const QString shortOne = clip("threads", "short.mkv", 0.4);
        const QString longOne = clip("threads", "long.mkv", 4);
        QMap<QString, QStringList> lines;
        // The same batch runs twice, first in process and then in worker processes, with a log
        // file and an output folder for each mode.
        for (const QString& mode : {QString(), QStringLiteral("--isolate")}) {
            const QString log = at("threads" + mode + ".log");
            QStringList arguments{
                "--scene",    "fast", "--parallel", "2",    "--output-dir", at("threads-out" + mode),
                "--log-file", log,    shortOne,     longOne};
            // The mode is added only if there is one, because an empty string on the command line
            // would be an argument of its own.
            if (!mode.isEmpty()) {
                arguments.prepend(mode);
            }
            QCOMPARE(cli(arguments).exitCode, 0);
            for (const QString& line : QString::fromUtf8(contentOf(log)).split('\n')) {
                if (line.contains("video encoder libx264: ")) {
                    // Keeps what follows the prefix in the encoder's log line, which is where the
                    // two items' settings can be compared.
                    lines[mode].append(line.section("video encoder libx264: ", 1));
                }
            }
            // The two items may reach the log in either order, so the lines are sorted before the
            // modes are compared.
            lines[mode].sort();
        }
        QCOMPARE(lines[QString()].size(), 2);
        // Two equal lines would mean that the schedule treated both items alike, and the
        // comparison with the isolated run would then show nothing.
        QVERIFY2(lines[QString()][0] != lines[QString()][1], "the longer item must get more threads");
        QCOMPARE(lines["--isolate"], lines[QString()]);
    }

    void scenesFromAFileAreReadOnly() {
        const QString scenes = writeFile("own-scenes.json", TwoOutputScenes);
        // Without write permission for its owner, the file would make an attempt to save into it
        // show up as an error.
        QFile::setPermissions(scenes, QFile::ReadOwner);
        const CliRun listed = cli({"--scenes", scenes, "--list-scenes"});
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out, QString("pair\n"));
        const CliRun json = cli({"--scenes", scenes, "--list-scenes", "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8());
        // The scene has a video encoder and no audio encoder, and the extensions come in the order
        // of its two outputs.
        QCOMPARE(document.array(), (QJsonArray{QJsonObject{{"name", "pair"},
                                                           {"video", true},
                                                           {"audio", false},
                                                           {"extensions", QJsonArray{"mp4", "mkv"}}}}));
        QCOMPARE(cli({"--scenes", scenes, "--scene", "pair", "--output-dir",
                      QDir(work.path()).filePath("own"), shortClip()})
                     .exitCode,
                 0);
        QFile file(scenes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte by byte, because a file that was read and written again could hold the
        // same scenes in another layout.
        QCOMPARE(file.readAll(), QByteArray(TwoOutputScenes));
        // The core's own scenes are untouched by it.
        QCOMPARE(cli({"--list-scenes"}).out, QString("fast\n"));
    }

    // A queue prepared in the window runs here: its Ready and Failed items, each with its scene and folder.
    void aQueueFileRunsItsItems() {
        const QString clip = shortClip();
        const QString scenes = writeFile("queue-scenes.json", R"json({ "version": 1, "scenes": [
  { "name": "fast", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
    { "type": "output", "container": "mp4", "extension": "mp4", "video": "v" } ] },
  { "name": "pair", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
    { "type": "output", "container": "mp4", "extension": "mp4", "video": "v" },
    { "type": "output", "container": "matroska", "extension": "mkv", "video": "v",
      "fileName": "${OutputFile.Path}/${OutputFile.Name}_copy.mkv" } ] } ] })json");
        QVERIFY(!scenes.isEmpty());
        QCOMPARE(cli({"--scenes", scenes, "--list-scenes"}).out, QString("fast\npair\n"));
        const QString root = QDir(work.path()).filePath("queued");
        // The checks below include that certain folders do not exist, so anything of that name is
        // cleared first.
        QDir(root).removeRecursively();
        // Builds an item the way a queue file stores it, with its state as a number. From what the
        // test expects, 0 and 3 are run while 2 and 4 are left alone.
        const auto entry = [&](const QString& scene, const QString& folder, int status) {
            return QJsonObject{{"filePath", clip},
                               {"sceneName", scene},
                               {"outputDirectory", QDir(root).filePath(folder)},
                               {"status", status}};
        };
        // The items differ in scene, folder and state. Each has a folder of its own, so the
        // folders that exist afterwards tell which items ran.
        const QJsonArray items{entry("fast", "a", 0), entry("fast", "done", 2), entry("pair", "c", 3),
                               entry("fast", "off", 4)};
        const QString queue = writeFile(
            "batch.orvanta.json", QJsonDocument(QJsonObject{{"version", 1}, {"items", items}}).toJson());
        const CliRun run = cli({"--scenes", scenes, "--queue", queue, "--json"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QDir(QDir(root).filePath("a")).entryList(QDir::Files), QStringList{"short.mp4"});
        QCOMPARE(QDir(QDir(root).filePath("c")).entryList(QDir::Files),
                 (QStringList{"short.mp4", "short_copy.mkv"}));
        // Items that are not run must not even have their output folder created.
        QVERIFY(!QFileInfo::exists(QDir(root).filePath("done")));
        QVERIFY(!QFileInfo::exists(QDir(root).filePath("off")));
        QCOMPARE(run.events.last()["succeeded"].toInt(), 2);

        // A scene the queue names that is not there, and a file that is no queue, stop before anything runs.
        const QString missing =
            writeFile("missing.orvanta.json",
                      QJsonDocument(QJsonObject{{"version", 1}, {"items", QJsonArray{entry("gone", "x", 0)}}})
                          .toJson());
        const CliRun noScene = cli({"--scenes", scenes, "--queue", missing});
        QCOMPARE(noScene.exitCode, 2);
        QVERIFY2(noScene.err.contains("There is no scene \"gone\""), qPrintable(noScene.err));
        // The scene file is valid JSON but no queue, so the refusal has to come from looking at
        // its contents and not from the parser.
        const CliRun notAQueue = cli({"--queue", scenes});
        QCOMPARE(notAQueue.exitCode, 2);
        QVERIFY2(notAQueue.err.contains("Cannot read the queue:"), qPrintable(notAQueue.err));
        // The items of a queue bring their own scenes, so giving --scene as well is refused with
        // code 2.
        QCOMPARE(cli({"--queue", queue, "--scene", "fast"}).exitCode, 2);
    }

    void processingModeIsTheCommandLinesOwn_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("parallel");
        // The settings file written by the test asks for 3 at once. Without --use-app-settings it
        // must have no effect, and the single file bounds the automatic choice to 1.
        QTest::newRow("default: auto, at most one per file") << QStringList{} << 1 << 1;
        QTest::newRow("window's settings") << QStringList{"--use-app-settings"} << 5 << 3;
        // The settings allow 3, but there are only 2 files, and the smaller number is the one
        // reported.
        QTest::newRow("window's settings, fewer files") << QStringList{"--use-app-settings"} << 2 << 2;
        QTest::newRow("--parallel wins") << QStringList{"--use-app-settings", "--parallel", "2"} << 5 << 2;
        QTest::newRow("--parallel above the files") << QStringList{"--parallel", "16"} << 2 << 2;
    }

    // batchStarted reports the items that really run at once.
    void processingModeIsTheCommandLinesOwn() {
        QFETCH(QStringList, arguments);
        QFETCH(int, files);
        QFETCH(int, parallel);
        QDir().mkpath(QDir(work.path()).filePath("config/QuorvexPro"));
        // The file lies in the folder that cliEnvironment names as XDG_CONFIG_HOME. It stays there
        // for the tests that follow, which is harmless to them because they do not pass
        // --use-app-settings.
        QVERIFY(!writeFile("config/QuorvexPro/Orvanta.conf",
                           "[General]\nprocessingMode=1\nparallelThreadCount=3\n")
                     .isEmpty());
        QStringList inputs;
        // The inputs do not exist, since only the number in batchStarted matters, and so the exit
        // code is not looked at.
        for (int i = 0; i < files; ++i) {
            inputs.append(QStringLiteral("missing%1.mkv").arg(i));
        }
        const CliRun run =
            cli(QStringList{"--scene", "fast", "--json", "--output-dir", QDir(work.path()).filePath("mode")} +
                arguments + inputs);
        QCOMPARE(eventsNamed(run.events, "batchStarted").value(0)["parallel"].toInt(), parallel);
    }

    void ffmpegMessagesGoToTheLog() {
        // A transport stream cut between two key frames: FFmpeg's decoder complains until the next one.
        const QString whole =
            fixtures->make("whole.ts", {"-f", "lavfi", "-t", "4", "-i", "testsrc2=size=320x240:rate=25",
                                        "-c:v", "libx264", "-preset", "ultrafast", "-g", "50"});
        QFile source(whole);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray stream = source.readAll();
        // A transport stream consists of packets of 188 bytes. Dividing and multiplying by 188
        // rounds the quarter mark down to the start of a packet: at a size of 100000 that is
        // 25000, then 132 packets, then byte 24816.
        const QString clip = writeFile("cut.ts", stream.mid(stream.size() / 4 / 188 * 188));
        QVERIFY(!clip.isEmpty());
        const QString log = QDir(work.path()).filePath("run.log");
        const QString outputs = QDir(work.path()).filePath("logged");
        const CliRun quiet = cli({"--scene", "fast", "--output-dir", outputs, "--log-file", log, clip});
        // Without --verbose FFmpeg's messages must stay off the terminal. Besides the program's
        // own prefix, the test looks for " @ 0x", which FFmpeg puts into messages that name their
        // source.
        QVERIFY2(!quiet.err.contains("FFmpeg:") && !quiet.err.contains(" @ 0x"), qPrintable(quiet.err));
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        QVERIFY2(text.contains("FFmpeg: [h264 @"), qPrintable(text));
        QVERIFY2(text.contains("Core: "), qPrintable(text));
        // Whether the damaged stream still counts as encoded is not the point here, so the line
        // for either outcome will do.
        QVERIFY2(text.contains(QStringLiteral("Completed %1 -> ").arg(clip)) ||
                     text.contains(QStringLiteral("Failed %1: ").arg(clip)),
                 qPrintable(text));
        // Goes into the same folder as the first run. If that one left an output, this one gets a
        // numbered name, which the test does not look at.
        const CliRun verbose = cli({"--scene", "fast", "--output-dir", outputs, "--verbose", clip});
        QVERIFY2(verbose.err.contains("FFmpeg: ["), qPrintable(verbose.err));
    }

    void liveViewKeepsEveryReason_data() {
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<QByteArray>("term");
        QTest::addColumn<bool>("pipedOutput");
        QTest::newRow("quiet") << false << QByteArray("xterm") << false;
        // The core's and FFmpeg's lines arrive from other threads while the view is drawn.
        QTest::newRow("verbose") << true << QByteArray("xterm") << false;
        // A terminal that takes no cursor codes gets plain lines.
        QTest::newRow("dumb terminal") << false << QByteArray("dumb") << false;
        // | tee log: the results go to the pipe, the view to the terminal on standard error.
        QTest::newRow("piped output") << false << QByteArray("xterm") << true;
    }

    void liveViewKeepsEveryReason() {
        QFETCH(bool, verbose);
        QFETCH(QByteArray, term);
        QFETCH(bool, pipedOutput);
        const QString clip = shortClip();
        const QString missing = QDir(work.path()).filePath("gone.mkv");
        const QString outputs = QDir(work.path()).filePath("live-" + QString(QTest::currentDataTag()));
        const QByteArray program = ORVANTA_CLI;
        // Kept as byte arrays in a list, because the argument vector below only points into them.
        // The list has to stay alive until the child has called execv.
        QList<QByteArray> arguments{program,
                                    "--scene",
                                    "fast",
                                    "--parallel",
                                    "1",
                                    "--output-dir",
                                    outputs.toLocal8Bit(),
                                    clip.toLocal8Bit(),
                                    missing.toLocal8Bit(),
                                    clip.toLocal8Bit()};
        if (verbose) {
            arguments.append("--verbose");
        }
        const QProcessEnvironment environment = cliEnvironment();
        // Made before the fork: the child only calls what is safe there.
        std::vector<std::pair<QByteArray, QByteArray>> variables;
        // The child inherits the rest of the environment, so only the variables that
        // cliEnvironment changes need to be carried over.
        for (const char* key : {"QUORVEXPRO_HOME", "LOCALAPPDATA", "XDG_CONFIG_HOME"}) {
            variables.emplace_back(key, environment.value(key).toLocal8Bit());
        }
        std::vector<char*> argv;
        for (const QByteArray& argument : arguments) {
            // execv takes pointers to non-const characters for historical reasons and does not
            // write through them, which makes the cast acceptable.
            argv.push_back(const_cast<char*>(argument.constData()));
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        int terminal = -1;
        winsize size{};
        // The terminal is made very wide so that long paths are neither wrapped nor shortened:
        // terminalScreen knows nothing of wrapping, and the expected lines hold full paths.
        size.ws_row = 40;
        size.ws_col = 400;
        int pipe[2] = {-1, -1};
        QVERIFY(::pipe(pipe) == 0);
        // The child gets the new terminal as its standard input, output and error, so the program
        // believes that a person is watching and draws its live view.
        const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
        QVERIFY(child >= 0);
        if (child == 0) {
            for (const auto& [key, value] : variables) {
                setenv(key.constData(), value.constData(), 1);
            }
            setenv("TERM", term.constData(), 1);
            if (pipedOutput) {
                // Only standard output moves to the pipe. Standard error stays on the terminal, as
                // it does with a command that ends in | tee.
                dup2(pipe[1], STDOUT_FILENO);
            }
            // Standard output has its own copy of the write end by now. Both originals are closed
            // so that the program does not inherit them.
            close(pipe[0]);
            close(pipe[1]);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit leaves at once, without running the cleanup of
            // the test program whose copy this child is; 127 is what a shell returns for a command
            // it cannot find.
            _exit(127);
        }
        QByteArray seen;
        char buffer[4096];
        // Reads until the program is gone. On Linux a terminal whose other side is closed gives an
        // error and not a plain end of file, and the comparison with 0 ends the loop in both
        // cases.
        for (ssize_t got; (got = read(terminal, buffer, sizeof(buffer))) > 0;) {
            seen.append(buffer, got);
        }
        close(terminal);
        // The parent's write end has to be closed before the pipe is read, or the loop below would
        // wait for an end of file that could not come.
        close(pipe[1]);
        QByteArray piped;
        for (ssize_t got; (got = read(pipe[0], buffer, sizeof(buffer))) > 0;) {
            piped.append(buffer, got);
        }
        close(pipe[0]);
        int status = 0;
        // Waited for only after all output has been read, because a program that is still writing
        // to a full terminal buffer would not exit.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);
        if (term == "dumb") {
            QVERIFY2(!seen.contains('\033'), seen.constData());
            // Without cursor codes there is no view to redraw, and the plain "Started" lines tell
            // what is going on.
            QVERIFY(seen.contains("Started "));
        }
        if (pipedOutput) {
            // The view was drawn on the terminal, and nothing of it reached the pipe.
            QVERIFY2(seen.contains(" fps ") && seen.contains('\033'), seen.constData());
            QVERIFY2(!piped.contains('\033') && !piped.contains(" fps "), piped.constData());
        }
        QStringList screen = terminalScreen(seen);
        // These lines are dropped so that one expected list can serve all the rows, whether or not
        // a row prints them.
        screen.removeIf([](const QString& line) { return line.startsWith("Started "); });
        if (verbose) {
            const qsizetype before = screen.size();
            screen.removeIf(
                [](const QString& line) { return line.startsWith("Core: ") || line.startsWith("FFmpeg: "); });
            // At least one such line must have been there. Otherwise --verbose would have shown
            // nothing, and the row would be the same as the quiet one.
            QVERIFY2(screen.size() < before, qPrintable(screen.join('\n')));
        }
        // With --parallel 1 the lines come in list order. The clip appears twice in the batch, so
        // its second output is "short (1).mp4"; the failure between them must keep its reason
        // although the view is redrawn around it.
        const QStringList expected{
            QStringLiteral("%1 -> %2").arg(clip, QDir(outputs).filePath("short.mp4")),
            QStringLiteral("%1: Cannot open input file (No such file or directory)").arg(missing),
            QStringLiteral("%1 -> %2").arg(clip, QDir(outputs).filePath("short (1).mp4")),
            QStringLiteral("Successful: 2, Failed: 1"),
            QStringLiteral("The logs are in %1").arg(QDir(work.path()).filePath("data/QuorvexPro/logs")),
        };
        if (pipedOutput) {
            // The results on the pipe, the failure and where its log is on the terminal.
            QCOMPARE(terminalScreen(piped), (QStringList{expected[0], expected[2], expected[3]}));
            QCOMPARE(screen, (QStringList{expected[1], expected[4]}));
            return;
        }
        QCOMPARE(screen, expected);
    }

    void processesSharingAFolderKeepEachOthersFiles() {
        // The render-farm recipe: several processes at once, inputs of one name, one output folder.
        const QStringList inputs{clip("farm-a", "clip.mkv"), clip("farm-b", "clip.mkv"),
                                 clip("farm-c", "clip.mkv")};
        const QString outputs = at("farm-out");
        const QString scenes = writeFile("farm.json", FarmScenes);
        // Collects path and size over all rounds, so that a later round which damages an earlier
        // round's file is noticed as well.
        QMap<QString, qint64> finished;
        constexpr int Rounds = 4;
        constexpr int Processes = 4;
        for (int round = 0; round < Rounds; ++round) {
            std::vector<std::unique_ptr<QProcess>> processes;
            for (int p = 0; p < Processes; ++p) {
                processes.push_back(std::make_unique<QProcess>());
                // Process p takes inputs p % 3 and (p + 1) % 3, which gives the pairs 0 and 1, 1
                // and 2, 2 and 0, 0 and 1. Each input is thus in the hands of at least two
                // processes at once.
                startCli(*processes.back(),
                         {"--scenes", scenes, "--scene", "master and proxy", "--output-dir", outputs,
                          "--json", "--parallel", "2", inputs[p % 3], inputs[(p + 1) % 3]},
                         REFCORE_HOME, false);
            }
            for (auto& process : processes) {
                QVERIFY(process->waitForFinished(120000));
                const QByteArray events = process->readAllStandardOutput();
                QVERIFY2(
                    process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                    qPrintable(QString("exit %1/%2: ").arg(process->exitStatus()).arg(process->exitCode()) +
                               process->readAllStandardError().right(1500) + events.right(1500)));
                const QStringList outputsOfProcess = completedOutputs(events);
                // Two inputs with two outputs each, the master and the proxy.
                QCOMPARE(outputsOfProcess.size(), 4);
                for (const QString& file : outputsOfProcess) {
                    // One path reported by two items would mean that one of them had written over
                    // the other's result.
                    QVERIFY2(!finished.contains(file), qPrintable(file + " was reported twice"));
                    QCOMPARE(probeMedia(file.toStdString()).video.packets, 10L);
                    finished[file] = QFileInfo(file).size();
                }
            }
            // Nothing that was reported finished has gone or changed, and nothing else is left.
            const auto left = snapshot(outputs);
            for (auto it = finished.cbegin(); it != finished.cend(); ++it) {
                QVERIFY2(left.contains(QFileInfo(it.key()).fileName()),
                         qPrintable(it.key() + " disappeared"));
                QCOMPARE(qint64(left[QFileInfo(it.key()).fileName()].size()), it.value());
            }
            // The names were all found above, so equal counts mean that nothing else is in the
            // folder, neither a placeholder nor a partial file.
            QCOMPARE(left.size(), finished.size());
        }
        // No run used --skip-existing, so each item made its own pair: 4 rounds of 4 processes
        // with 2 inputs and 2 outputs are 64 files.
        QCOMPARE(finished.size(), Rounds * Processes * 2 * 2);
    }

    void aKilledRunLeavesNoBrokenFileAndTheNextRunClearsItsLeftovers() {
        const QString outputs = at("killed");
        QDir().mkpath(outputs);
        // Stands for a file of the user's in the output folder. It must come through both the
        // killed run and the clearing by the next one unchanged.
        const QByteArray precious = QByteArray("user's own file ").repeated(100);
        QFile user(QDir(outputs).filePath("keep.mp4"));
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.write(precious);
        user.close();
        QProcess cli;
        QByteArray seen;
        QVERIFY(startLongRun(cli, outputs, seen));
        ::kill(pid_t(cli.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the program has no chance to tidy up and the folder shows
        // what it looks like in the middle of an item.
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
        // Without a partial file the run would have been killed too early, and the next run would
        // have nothing to clear.
        QVERIFY(partials >= 1);

        // The input has the base name of the killed one. It gets long.mp4 only if the dead run's
        // placeholder of that name is cleared; otherwise the output would be called "long
        // (1).mp4".
        const QString again = clip("killed-again", "long.mkv", 1);
        QCOMPARE(runCli({"--scene", "fast", "--output-dir", outputs, again}), 0);
        const auto left = snapshot(outputs);
        QCOMPARE(left.keys(), (QList<QString>{"keep.mp4", "long.mp4"}));
        QCOMPARE(left["keep.mp4"], precious);
        // The 25 packets belong to the new clip of one second, which shows that the file is this
        // run's output and not a remnant of the long one.
        QCOMPARE(probeMedia(QDir(outputs).filePath("long.mp4").toStdString()).video.packets, 25L);
    }

    // Again 128 plus the signal number: SIGHUP is 1 and gives 129, SIGPIPE is 13 and gives 141.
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
            const QString input =
                fixtures->make("long.mkv", {"-f", "lavfi", "-t", "30", "-i", "testsrc2=size=640x480:rate=25",
                                            "-c:v", "libx264", "-preset", "ultrafast"});
            cli.setProcessEnvironment(cliEnvironment());
            // head leaves after one line, so a later event is written into a closed pipe. With
            // pipefail bash returns the program's code instead of the 0 from head. $0 is the
            // program and $@ are its arguments.
            cli.start("bash", {"-c", "set -o pipefail; \"$0\" \"$@\" | head -n 1", ORVANTA_CLI, "--scene",
                               "fast", "--output-dir", outputs, "--json", input, input});
        } else {
            QByteArray seen;
            QVERIFY(startLongRun(cli, outputs, seen));
            ::kill(pid_t(cli.processId()), SIGHUP);
        }
        QVERIFY(cli.waitForFinished(60000));
        // QProcess reports a process that died from a signal as a crash. A normal exit with the
        // right code shows that the program caught the hangup and ended by itself, after clearing
        // its files.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), exitCode);
        QVERIFY2(QDir(outputs).isEmpty(), qPrintable(snapshot(outputs).keys().join(",")));
    }

    void filesOfTheSameNameSurviveByteForByte() {
        const QString outputs = at("same-name");
        QDir().mkpath(outputs);
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i) {
            // Gives a scattered pattern of the values 0 to 250, starting 0, 138, 25, that repeats
            // every 251 bytes. Lost, shifted or overwritten parts show up in it, which they would
            // not in a uniform filling.
            bytes.append(char(i * 7919 % 251));
        }
        QFile taken(QDir(outputs).filePath("clip.mp4"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write(bytes);
        taken.close();
        // An empty file of the user's looks like a placeholder but has no partial file beside it,
        // and it must be left in place.
        QFile empty(QDir(outputs).filePath("clip (1).mp4"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // The link's target does not exist, so a plain existence test would call the name free,
        // and opening it for writing would create the target. The last check of the test makes
        // sure that this did not happen.
        QVERIFY(QFile::link(at("link-target.mp4"), QDir(outputs).filePath("clip (2).mp4")));
        // Another test uses the same folder name, and its files may be here already. They become
        // part of the snapshot and so do not disturb the comparison.
        const auto before = snapshot(outputs);

        // One good item and one that fails (a cut input of the same name): neither touches the user's files.
        const QString good = clip("same-name-in", "clip.mkv");
        const QString cutFolder = at("same-name-cut");
        QDir().mkpath(cutFolder);
        const QString cut = QDir(cutFolder).filePath("clip.mkv");
        // Four seconds cut to half their bytes: the beginning can still be read, so the item
        // starts and fails later, after it has claimed an output name.
        QVERIFY(QFile::copy(clip("same-name-long", "x.mkv", 4), cut));
        QVERIFY(QFile(cut).resize(QFileInfo(cut).size() / 2));
        QString out;
        QString err;
        QCOMPARE(runCli({"--scene", "fast", "--output-dir", outputs, good, cut}, &out, &err), 1);
        QVERIFY2(err.contains("ends early"), qPrintable(err));
        auto after = snapshot(outputs);
        // clip.mp4 and the names with (1) and (2) are taken by a file, an empty file and a link,
        // so the good item has to arrive at (3).
        QVERIFY(after.contains("clip (3).mp4"));
        // With the one new file removed, the rest must equal the state before. That covers the
        // user's files and also shows that the failed item left nothing.
        after.remove("clip (3).mp4");
        QCOMPARE(after, before);
        QVERIFY(!QFile::exists(at("link-target.mp4")));
    }

    void truncatedInputsFailAndHealthyOnesPass_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("error");
        // The faststart flag moves the index of the MP4 to the front. The halved file can
        // therefore still be opened and promises its full length; with the index at the end, the
        // cut would have removed it.
        const QStringList mp4{"-c:v", "libx264", "-preset",   "ultrafast",
                              "-c:a", "aac",     "-movflags", "+faststart"};
        const QStringList mkv{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "flac"};
        const QString early = "The input file ends early, at ";
        QTest::newRow("whole MP4") << "whole.mp4" << mp4 << false << QString();
        QTest::newRow("half an MP4") << "half.mp4" << mp4 << true << early;
        QTest::newRow("whole Matroska") << "whole.mkv" << mkv << false << QString();
        QTest::newRow("half a Matroska file") << "half.mkv" << mkv << true << early;
        // A VBR MP3 without its frame count: the duration is only estimated from the bit rate.
        QTest::newRow("MP3 with an estimated duration")
            << "estimated.mp3" << QStringList{"-vn", "-c:a", "libmp3lame", "-q:a", "7", "-write_xing", "0"}
            << false << QString();
    }

    void truncatedInputsFailAndHealthyOnesPass() {
        QFETCH(QString, name);
        QFETCH(QStringList, encoding);
        QFETCH(bool, cut);
        QFETCH(QString, error);
        QStringList arguments{"-f", "lavfi", "-t", "4", "-i", "testsrc2=size=160x120:rate=25",
                              "-f", "lavfi", "-t", "4", "-i", "sine=frequency=300:sample_rate=44100"};
        // The row's encoder options follow the two generated sources, a picture and a tone of 4 s
        // each. The MP3 row drops the picture with -vn.
        const QString made = fixtures->make("end-" + name, arguments + encoding);
        QVERIFY(!made.isEmpty());
        const QString input = at("end-" + name);
        QFile::remove(input);
        // The test works on a copy, so that the cut below leaves the fixture whole.
        QVERIFY(QFile::copy(made, input));
        if (cut) {
            QVERIFY(QFile(input).resize(QFileInfo(input).size() / 2));
        }
        const QString outputs = at("end-out-" + name);
        QString out;
        QString err;
        const int exitCode = runCli({"--scene", "fast", "--output-dir", outputs, input}, &out, &err);
        if (error.isEmpty()) {
            QVERIFY2(exitCode == 0, qPrintable(out + err));
        } else {
            QCOMPARE(exitCode, 1);
            // Each source is 4 s long, and this is the length the message must quote as promised.
            // Where exactly the data ends depends on the encoding and is not checked.
            QVERIFY2(err.contains(error) && err.contains("of the 4.0 s that its index promises"),
                     qPrintable(err));
            QVERIFY(QDir(outputs).isEmpty());
        }
    }

    void foldersBringTheirMediaFiles_data() {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QStringList>("names");
        // The expected order ignores case, with A before b, and puts the file from the subfolder
        // last. The capital MP4 shows that extensions are recognised in either case.
        QTest::newRow("subfolders too") << QStringList{} << QStringList{"A.mkv", "b.mkv", "deep/c.MP4"};
        QTest::newRow("no recursive") << QStringList{"--no-recursive"} << QStringList{"A.mkv", "b.mkv"};
    }

    // A folder brings its media files in name order, as the window's Add Folder does; the rest stays out.
    void foldersBringTheirMediaFiles() {
        QFETCH(QStringList, mode);
        QFETCH(QStringList, names);
        const QString folder = "folder-" + QString(QTest::currentDataTag()).replace(' ', '-');
        // Created in an order other than the expected one, so a listing in order of creation would
        // not pass by chance.
        for (const char* name : {"b.mkv", "A.mkv", "deep/c.MP4"}) {
            // The clip helper makes only the top folder, so the subfolder "deep" has to exist
            // before the copy.
            QDir().mkpath(QFileInfo(at(folder + "/" + QString(name))).path());
            QVERIFY(!clip(folder, name).isEmpty());
        }
        QVERIFY(!writeFile(folder + "/notes.txt", "not media").isEmpty());
        const QString outputs = at(folder + "-out");
        const CliRun run =
            cli(mode + QStringList{"-s", "fast", "-o", outputs, "-j", "2", "--json", at(folder)});
        QCOMPARE(run.exitCode, 0);
        QStringList expected;
        for (const QString& name : names) {
            expected.append(at(folder + "/" + name));
        }
        // Two items run at once, so only the number of "started" events is compared.
        QCOMPARE(filesOf(eventsNamed(run.events, "started")).size(), names.size());
        QStringList resolved = filesOf(eventsNamed(run.events, "outputResolved"));
        // The outputs are named in list order even with two items at a time, which makes this
        // event the one that shows the order in which the folder's files were taken.
        QCOMPARE(resolved, expected);
    }

    // A folder's walk goes by bytes too: names that are no UTF-8 are found, and their outputs keep them.
    void aFolderBringsNamesThatAreNoUtf8() {
        const std::filesystem::path folder = at("bytes-folder").toStdString();
        std::filesystem::create_directories(folder);
        const std::string source = clip("bytes-folder-source", "clip.mkv").toStdString();
        for (const char* name : {"caf\xe9.mkv", "caf\xe8.mkv"}) {
            std::filesystem::copy_file(source, folder / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const QString outputs = at("bytes-folder-out");
        // The command line holds only the folder, whose own name is plain ASCII. The odd names
        // reach the program through its walk of the folder alone, unlike in the test that passes
        // them as arguments.
        const CliRun run = cli({"-s", "fast", "-o", outputs, at("bytes-folder")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err.right(1500)));
        std::set<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(outputs.toStdString())) {
            written.insert(entry.path().filename().string());
        }
        // The set includes the hidden record and lock file, because directory_iterator lists them.
        // Both outputs must be there under their original bytes.
        QCOMPARE(written, (std::set<std::string>{".orvanta-completed.json", ".orvanta-completed.lock",
                                                 "caf\xe8.mp4", "caf\xe9.mp4"}));
    }

    // --dry-run names what a run would make, around the files that are there, and writes nothing.
    void aDryRunPrintsThePlanAndWritesNothing() {
        const QString scenes = writeFile("dry.json", TwoOutputScenes);
        const QString first = clip("dry-in", "one.mkv");
        const QString second = clip("dry-in/sub", "one.mkv");
        const QString outputs = at("dry-out");
        QVERIFY(QDir().mkpath(outputs));
        // Takes the name that the first output would get, so the plan has to begin with the number
        // 1.
        QVERIFY(!writeFile("dry-out/one.mp4", "the user's").isEmpty());
        const QMap<QString, QByteArray> before = snapshot(outputs);
        const QString log = at("dry.log");
        const CliRun run = cli(
            {"--scenes", scenes, "-s", "pair", "-o", outputs, "--log-file", log, "--dry-run", at("dry-in")});
        QCOMPARE(run.exitCode, 0);
        const QDir out(outputs);
        // The number goes into the base name, so both outputs of an item share it: "one (1).mp4"
        // and "one (1)_copy.mkv". The second input gets (2) although nothing was written, so the
        // plan must remember the names it has handed out itself.
        QCOMPARE(
            run.out.split('\n', Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("%1 [pair] -> %2, %3")
                             .arg(first, out.filePath("one (1).mp4"), out.filePath("one (1)_copy.mkv")),
                         QStringLiteral("%1 [pair] -> %2, %3")
                             .arg(second, out.filePath("one (2).mp4"), out.filePath("one (2)_copy.mkv"))}));
        QCOMPARE(snapshot(outputs), before);
        // The log was asked for on the command line, and even so a dry run must not create it.
        QVERIFY(!QFile::exists(log));
        // Nor a folder to write into.
        QCOMPARE(cli({"--scenes", scenes, "-s", "pair", "-o", at("dry-none"), "--dry-run", first}).exitCode,
                 0);
        QVERIFY(!QFileInfo::exists(at("dry-none")));
    }

    // --quiet: the failures and the summary, nothing for what went well.
    void quietPrintsOnlyFailuresAndTheSummary() {
        const QString good = shortClip();
        const QString missing = at("quiet-missing.mkv");
        const CliRun run = cli({"-q", "-s", "fast", "-o", at("quiet-out"), "-j", "1", good, missing});
        QCOMPARE(run.exitCode, 1);
        // The whole standard output is compared, so a line for the successful item would fail the
        // test.
        QCOMPARE(run.out, QString("Successful: 1, Failed: 1\n"));
        // The failure and the place of the logs go to standard error, which leaves the summary
        // alone on standard output.
        QCOMPARE(run.err.split('\n', Qt::SkipEmptyParts),
                 (QStringList{
                     QStringLiteral("%1: Cannot open input file (No such file or directory)").arg(missing),
                     QStringLiteral("The logs are in %1").arg(at("data/QuorvexPro/logs"))}));
        // The success is not mentioned in either stream, so the file itself is the proof that the
        // item ran.
        QVERIFY(QFile::exists(at("quiet-out/short.mp4")));
    }

    void listsTheScenes() {
        QString out;
        QCOMPARE(runCli({"--list-scenes"}, &out), 0);
        // Only the installed scene file counts here. Scene files that other tests passed with
        // --scenes must not have added to the core's own list.
        QCOMPARE(out, QString("fast\n"));
    }
};

// Creates a QCoreApplication and no window system connection, so the tests run without a display.
// The moc file included after it is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(CliTest)
#include "CliTest.moc"

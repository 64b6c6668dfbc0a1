// orvanta-cli with cores that misbehave: unloading, listing a null scene, crashing or hanging inside a call.
#include "engine/Fixtures.h"

#include "support/TestCores.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifndef ORVANTA_CLI
#error "ORVANTA_CLI must name the built orvanta-cli"
#endif
#ifndef REFCORE_HOME
#error "REFCORE_HOME must name the folder of the built reference core"
#endif

// Each test picks a core by name, runs orvanta-cli with it as a child process and judges the run
// from outside: by exit code, standard error and what is left in the output folder. In these tests
// 0 is a complete run, 1 a run with a failed item and 2 a run that could not be set up. The tests
// share the work folder and the input clip, so each one writes to an output folder of its own;
// otherwise the checks for exact or empty listings would see another test's files.
class CoreFailureTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Created in initTestCase, because it needs a folder inside work that has to be made first.
    std::unique_ptr<Fixtures> fixtures;
    // Path of the ten-frame clip from initTestCase. Tests that need other file names copy or link
    // it and leave the original in place.
    QString input;

    // The exit code is the program's own when it exits normally, -100 after a timeout or a failed
    // start, and -101 after a crash.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs the program to its end and blocks meanwhile, so a test that must act on a running
    // process starts its own QProcess. The name "reference" selects the reference core's folder;
    // another name goes to testCoreHome, which gives the folder of that test core.
    Run runCli(const QString& core, const QStringList& arguments) {
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEXPRO_HOME", core == "reference"
                                                  ? QString(REFCORE_HOME)
                                                  : QString::fromStdString(testCoreHome(core.toStdString())));
        environment.insert("LOCALAPPDATA", QDir(work.path()).filePath("data"));
        cli.setProcessEnvironment(environment);
        cli.start(ORVANTA_CLI, arguments);
        Run run;
        // Also false when the program could not be started. Output written before a timeout is
        // still read below, so a failure message can show how far the run came.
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

    // Only builds the path. A test that needs the folder before the run, to plant a file in it,
    // has to create it itself.
    QString outputFolder(const QString& name) const { return QDir(work.path()).filePath(name); }

    // A PNG whose header asks for a 16000x16000 grey picture (256 megapixels) that its data never holds.
    QString hugePicture() const {
        // The CRC-32 that PNG asks for, computed bit by bit with the lowest bit first. It has to
        // be right, so that a reader gets past the chunk checksums to the picture size.
        const auto crc = [](const QByteArray& bytes) {
            quint32 value = 0xFFFFFFFFu;
            for (const char c : bytes) {
                // The cast matters where char is signed: 0x89 would widen to 0xFFFFFF89 and
                // disturb the upper 24 bits.
                value ^= quint8(c);
                for (int k = 0; k < 8; ++k) {
                    // The subtraction makes a mask without a branch: a low bit of 1 gives
                    // 0xFFFFFFFF and applies the polynomial, a low bit of 0 gives 0 and leaves
                    // just the shift.
                    value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
                }
            }
            return ~value;
        };
        // PNG stores numbers with the high byte first: 16000 is 0x3E80 and becomes 00 00 3E 80.
        // The length is passed explicitly because the bytes contain zeros and have no terminator.
        const auto be32 = [](quint32 v) {
            const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            return QByteArray(bytes, 4);
        };
        // The length field counts the data alone, while the checksum covers type and data. An
        // empty IEND chunk therefore has length 0 but still a checksum over its four type bytes.
        const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
            return be32(quint32(data.size())) + type + data + be32(crc(type + data));
        };
        // After width and height come bit depth 8, colour type 0 for grey, and zeros for
        // compression, filter and interlace. The explicit 5 keeps the zero bytes, at which a plain
        // literal would end.
        const QByteArray header = be32(16000) + be32(16000) + QByteArray("\x08\x00\x00\x00\x00", 5);
        // One row of this picture takes 16001 bytes, a filter byte and 16000 pixels, so 100 bytes
        // do not fill even the first.
        const QByteArray data = qCompress(QByteArray(100, '\0')).mid(4); // a zlib stream without Qt's length
        const QString path = QDir(work.path()).filePath("fixtures/huge.png");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return {};
        }
        file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) +
                   chunk("IEND", {}));
        return path;
    }

    // A mono 16-bit WAV whose header declares 536918912 Hz: its 4800 samples last 9 microseconds, which an
    // AAC encoder resamples to less than one packet.
    QString absurdRateWav() const {
        // WAV stores numbers with the low byte first: le(16, 2) gives 10 00. The caller chooses
        // the width, since the header mixes fields of two and four bytes.
        const auto le = [](quint32 value, int bytes) {
            QByteArray out;
            for (int i = 0; i < bytes; ++i) {
                out.append(char(value >> (8 * i)));
            }
            return out;
        };
        // Doubled for the byte rate this is 1073837824, which still fits in 32 bits. 4800 samples
        // at this rate last about 8.9 microseconds, less than half a sample at 48000 Hz, while an
        // AAC packet usually takes 1024.
        const quint32 rate = 536918912u;
        const QByteArray samples(9600, '\x01');
        // The 36 counts the header bytes after the RIFF size field: 4 for WAVE, 8 + 16 for the
        // format chunk and 8 for the head of the data chunk. With 9600 bytes of samples the field
        // holds 9636. The format fields are PCM, one channel, rate, bytes per second, 2 bytes per
        // frame and 16 bits per sample.
        const QByteArray wav = "RIFF" + le(36 + quint32(samples.size()), 4) + "WAVEfmt " + le(16, 4) +
                               le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) +
                               "data" + le(quint32(samples.size()), 4) + samples;
        const QString path = QDir(work.path()).filePath("fixtures/absurd-rate.wav");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) {
            return {};
        }
        return path;
    }

private slots:
    // Qt Test runs this before the test functions and skips them when a check in it fails, so they
    // can rely on the folder and the clip.
    void initTestCase() {
        QVERIFY(work.isValid());
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
        // 0.4 s at 25 frames per second are 10 frames, the number behind the "frames 10" that
        // several tests expect in an output.
        input = fixtures->make(
            "short.mkv", {"-f", "lavfi", "-t", "0.4", "-i", "testsrc2=size=64x48:rate=25", "-c:v", "ffv1"});
        QVERIFY(!input.isEmpty());
    }

    // The result is ignored on purpose of the call's place here: a run of selected tests may never
    // have made the pipe.
    void cleanupTestCase() { QFile::remove(QDir(work.path()).filePath("fixtures/pipe.mkv")); }

    void aCoreThatReallyUnloadsEndsTheRunCleanly() {
        const QString outputs = outputFolder("unloading");
        // The clip is called short.mkv, so its output is short.txt. A crash while the core unloads
        // would come after that file is written and show up as exit code -101, which is why both
        // are checked.
        const Run run = runCli("unloading", {"--scene", "Test", "--output-dir", outputs, input});
        QVERIFY2(run.exitCode == 0, qPrintable(QString("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QFile output(QDir(outputs).filePath("short.txt"));
        QVERIFY(output.open(QIODevice::ReadOnly));
        QCOMPARE(output.readAll(), QByteArray("frames 10\n"));
    }

    void aNullSceneFromTheStoreIsLeftOut() {
        Run run = runCli("nullscene", {"--list-scenes"});
        QCOMPARE(run.exitCode, 0);
        // The exact comparison also rules out a blank line in place of the null scene; the notice
        // about it belongs on standard error.
        QCOMPARE(run.out, QString("Test\n"));
        QVERIFY2(run.err.contains("empty scene entry"), qPrintable(run.err));
        // Listing is not enough: the scene beside the null entry must also still encode.
        run = runCli("nullscene", {"--scene", "Test", "--output-dir", outputFolder("nullscene"), input});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }

    // Qt Test calls this once before the rows run, so the pipe, the picture and the clips are made
    // here. A fixture that could not be made arrives as an empty path, which hostileInputs checks
    // first.
    void hostileInputs_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        const QString fifo = QDir(work.path()).filePath("fixtures/pipe.mkv");
        // Nothing writes to this pipe, so a program that opened it for reading in the usual way
        // would block until the timeout. mkfifo fails if the name already exists, so it can be
        // made just once per work folder.
        QVERIFY(mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
        QTest::newRow("fifo") << fifo << "Cannot open input file (it is a named pipe, not a regular file)";
        QTest::newRow("folder") << QDir(work.path()).filePath("fixtures")
                                << "Cannot open input file (it is a folder, not a regular file)";
        // Reading /dev/zero never reaches an end, so this input has to be refused by its file
        // type.
        QTest::newRow("device") << "/dev/zero"
                                << "Cannot open input file (it is a device, not a regular file)";
        // 16000 is within the limit of 16384 per side; it is the area of 256 million pixels that
        // breaks the 64 megapixel limit.
        QTest::newRow("huge picture")
            << hugePicture()
            << "The input's pictures are 16000x16000 pixels; Orvanta takes pictures of at "
               "most 16384 pixels per side and 64 megapixels";
        // The offset applies to the input named after it, here the sine. The video lasts 1 s, so
        // the allowance in the message is 1 + 60 = 61 s, far below the 100000 s asked for.
        QTest::newRow("audio 100000 s after the video")
            << fixtures->make("late-audio.mkv",
                              {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=64x48:rate=25", "-itsoffset",
                               "100000", "-f", "lavfi", "-t", "1", "-i", "sine=sample_rate=8000", "-c:v",
                               "ffv1", "-c:a", "pcm_s16le"})
            << "The input's timestamps ask for 100000.0 s of silence; repair adds at most 61.0 s to this "
               "input (its "
               "duration plus 60.0 s)";
        // 0.2 s at 1000 frames per second are 200 frames. The filter adds 10 s from frame 100 on,
        // so frame 99 stays at 0.099 s and frame 100 moves from 0.1 s to 10.1 s.
        QTest::newRow("a 10 s hole at a guessed 1000 fps")
            << fixtures->make("fast-hole.mkv",
                              {"-f", "lavfi", "-t", "0.2", "-i", "testsrc2=size=64x48:rate=1000", "-filter:v",
                               "setpts='PTS+gte(N,100)*10/TB'", "-c:v", "ffv1"})
            << "The input asks for a frame rate of 1000 fps; Orvanta encodes at most 300 fps";
    }

    void hostileInputs() {
        QFETCH(QString, path);
        QFETCH(QString, error);
        QVERIFY(!path.isEmpty());
        // The row's name becomes part of the folder, "huge picture" giving hostile-huge-picture,
        // so the check for an empty folder sees this row's files alone.
        const QString outputs = outputFolder("hostile-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        // A folder among the arguments brings its media files; one named in a list is taken as the file it is
        // not.
        QStringList inputs{path};
        // The list file is closed at the end of this block, which flushes the path to disk before
        // the program reads it.
        if (QFileInfo(path).isDir()) {
            const QString list = QDir(work.path()).filePath("folder-list.txt");
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QFile::encodeName(path) + '\n') > 0);
            inputs = QStringList{"--files-from", list};
        }
        const Run run = runCli("unloading", QStringList{"--scene", "Test", "--output-dir", outputs} + inputs);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        // QDir::isEmpty is also true for a folder that does not exist, so the program may refuse
        // the input before or after making the output folder.
        QVERIFY2(QDir(outputs).isEmpty(),
                 qPrintable(QDir(outputs).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(", ")));
    }

    void aNameThatIsNoUtf8Opens() {
        // The single byte E9 is é in Latin-1 but an incomplete sequence in UTF-8. The name
        // therefore stays a QByteArray, as a trip through QString would not keep that byte.
        const QByteArray name = QFile::encodeName(QDir(work.path()).filePath("fixtures/")) + "caf\xe9.mkv";
        // A hard link gives the clip a second name without copying it. Both names have to be on
        // one file system, which the shared fixtures folder ensures.
        QVERIFY(::link(QFile::encodeName(input).constData(), name.constData()) == 0);
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEXPRO_HOME", QString::fromStdString(testCoreHome("unloading")));
        environment.insert("LOCALAPPDATA", QDir(work.path()).filePath("data"));
        cli.setProcessEnvironment(environment);
        // QProcess would pass the name through a QString; a shell passes its bytes as they are.
        const QString outputs = outputFolder("latin1");
        QString escaped;
        // Bytes from 0x80 up are written as octal escapes that printf '%b' turns back into the
        // byte: E9 is 351 in octal and becomes \0351. What passes through QProcess is then plain
        // ASCII for these bytes.
        for (const char c : name) {
            escaped +=
                quint8(c) < 0x80 ? QString(QChar(c)) : QString::asprintf("\\0%03o", unsigned(quint8(c)));
        }
        // The shell receives the program as $0, the output folder as $1 and the escaped name as
        // $2, so no path is pasted into the script. exec replaces the shell with the program, so
        // the exit code and a kill concern the program itself.
        cli.start("/bin/sh", {"-c", "exec \"$0\" --scene Test --output-dir \"$1\" \"$(printf '%b' \"$2\")\"",
                              ORVANTA_CLI, outputs, escaped});
        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        // The output keeps the input's bytes; Qt's listing would not show such a name.
        std::vector<std::string> written;
        // std::filesystem hands out names as raw bytes on this platform, so the E9 can be compared
        // directly.
        for (const auto& entry :
             std::filesystem::directory_iterator(QFile::encodeName(outputs).toStdString())) {
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
                written.push_back(entry.path().filename().string());
            }
        }
        // Comparing the whole list proves both the bytes of the name and that no second visible
        // file was written.
        QCOMPARE(written, std::vector<std::string>{"caf\xe9.txt"});
        // QTemporaryDir cannot remove names that are no UTF-8.
        std::filesystem::remove_all(QFile::encodeName(outputs).toStdString());
        // Removes just the extra link; the clip stays available to later tests under its first
        // name.
        std::filesystem::remove(name.toStdString());
    }

    // The trouble column names the middle input, the one whose output must be missing. The crash
    // runs once in sequence and once with three items at a time, so that it is also seen while
    // other items may be in progress.
    void isolatedItems_data() {
        QTest::addColumn<QString>("core");
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("parallel");
        QTest::addColumn<QString>("error");
        const QString crashed =
            "The core crashed while encoding the item: its worker process ended by signal 6 (Aborted)";
        QTest::newRow("crash, one after another") << "crashinwrite"
                                                  << "crash"
                                                  << "1" << crashed;
        QTest::newRow("crash, in parallel") << "crashinwrite"
                                            << "crash"
                                            << "3" << crashed;
        // The 2 s in the message are the --item-timeout that isolatedItems passes; change both
        // together.
        QTest::newRow("hang") << "hanginwrite"
                              << "hang"
                              << "1"
                              << "The core made no progress for 2 s; the item's worker process was ended";
    }

    // Only the item whose core call crashes or hangs fails; the others are encoded, and nothing of it is
    // left.
    void isolatedItems() {
        QFETCH(QString, core);
        QFETCH(QString, trouble);
        QFETCH(QString, parallel);
        QFETCH(QString, error);
        QStringList files;
        // The troubled item sits between two good ones, so last.txt shows that the run goes on
        // after the failure.
        for (const QString& name : {QString("first"), trouble, QString("last")}) {
            const QString path = QDir(work.path()).filePath("fixtures/" + name + ".mkv");
            // Rows share these copies, and QFile::copy fails when the target exists, so an
            // existing copy is accepted.
            QVERIFY(QFile::exists(path) || QFile::copy(input, path));
            files.append(path);
        }
        // Both crash rows use the same core; the parallel count keeps their folders apart, as
        // isolated-crashinwrite-1 and isolated-crashinwrite-3.
        const QString outputs = outputFolder("isolated-" + core + "-" + parallel);
        const Run run = runCli(core, QStringList{"--scene", "Test", "--isolate", "--item-timeout", "2",
                                                 "--parallel", parallel, "--output-dir", outputs} +
                                         files);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        // entryList sorts by name, so the result does not depend on which item finished first. An
        // exact match also catches a leftover output or partial file of the failed item.
        QCOMPARE(QDir(outputs).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList({"first.txt", "last.txt"}));
        for (const char* name : {"first.txt", "last.txt"}) {
            QFile output(QDir(outputs).filePath(name));
            QVERIFY(output.open(QIODevice::ReadOnly));
            QCOMPARE(output.readAll(), QByteArray("frames 10\n"));
        }
    }

    // FFmpeg itself makes an MP4 without streams of it and calls that done; an output with nothing in it is
    // a failure, and no file is kept.
    void anInputThatGivesNothingFails() {
        const QString wav = absurdRateWav();
        QVERIFY(!wav.isEmpty());
        const QString scenes = QDir(work.path()).filePath("fixtures/aac.json");
        QFile sceneFile(scenes);
        QVERIFY(sceneFile.open(QIODevice::WriteOnly));
        sceneFile.write(R"({"version": 1, "scenes": [{"name": "aac", "nodes": [
            {"type": "audioEncoder", "id": "a", "codec": "aac"},
            {"type": "output", "container": "mp4", "audio": "a"}]}]})");
        // Closing flushes the scene to disk; the program starts while sceneFile is still in scope
        // and would otherwise find it incomplete.
        sceneFile.close();
        const QString outputs = outputFolder("nothing");
        const Run run =
            runCli("reference", {"--scenes", scenes, "--scene", "aac", "--output-dir", outputs, wav});
        // This is an item failure, 1 and not 2: the scene and the core loaded, and the input gave
        // nothing.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("Nothing was encoded from \"" + wav +
                                  "\": the core received no video frame and "
                                  "no audio sample that made a packet"),
                 qPrintable(run.err));
        QVERIFY2(QDir(outputs).isEmpty(),
                 qPrintable(QDir(outputs).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(", ")));
    }

    // The scene of a hostile colleague: x264 would write its statistics over the user's notes. The item
    // fails, the notes stay byte for byte, and the core's log names the option and why.
    void aSceneWhoseEncoderWouldWriteAFileIsRefused() {
        const QString notes = QDir(work.path()).filePath("notes.txt");
        const QByteArray text = "the user's notes\n";
        QFile notesFile(notes);
        // The notes must exist with known content before the run, so that an overwrite, a
        // truncation or an added byte shows in the comparison below.
        QVERIFY(notesFile.open(QIODevice::WriteOnly) && notesFile.write(text) == text.size());
        notesFile.close();
        const QString scenes = QDir(work.path()).filePath("fixtures/hostile.json");
        QFile sceneFile(scenes);
        QVERIFY(sceneFile.open(QIODevice::WriteOnly));
        // The path of the notes takes the place of %1, so the statistics option sits inside the
        // string of x264-params and not as a scene option of its own. The refusal has to look into
        // that string, and its message names "pass" from there.
        sceneFile.write(QStringLiteral(R"({"version": 1, "scenes": [{"name": "h264", "nodes": [
            {"type": "videoEncoder", "id": "v", "codec": "libx264",
             "options": {"preset": "ultrafast", "x264-params": "'pass'=1:'stats'=%1"}},
            {"type": "output", "container": "mp4", "video": "v"}]}]})")
                            .arg(notes)
                            .toUtf8());
        sceneFile.close();
        const QString outputs = outputFolder("hostile-scene");
        const Run run = runCli("reference", {"--scenes", scenes, "--scene", "h264", "--verbose",
                                             "--output-dir", outputs, input});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.err.contains("the encoder option \"x264-params\" with \"pass\" of scene \"h264\" makes the "
                             "encoder write a file of its own"),
            qPrintable(run.err));
        // The file was closed after writing, so it is opened again and read from disk as the run
        // left it.
        QVERIFY(notesFile.open(QIODevice::ReadOnly));
        QCOMPARE(notesFile.readAll(), text);
        QVERIFY2(QDir(outputs).isEmpty(),
                 qPrintable(QDir(outputs).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(", ")));
    }

    // The mixed row shows which signal sets the exit code: SIGINT is 2 and SIGTERM 15, so it must
    // give 128 + 15 = 143 and not 130.
    void aSecondSignalEndsAHungCallAtOnce_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("Ctrl+C twice") << SIGINT << SIGINT;
        QTest::newRow("SIGTERM after Ctrl+C") << SIGINT << SIGTERM;
        QTest::newRow("SIGTERM twice") << SIGTERM << SIGTERM;
    }

    // The core hangs inside a call in the process itself: the first signal's stop waits for that call for
    // ever; the second ends the process, removing the hung item's placeholder and partial file only.
    void aSecondSignalEndsAHungCallAtOnce() {
        QFETCH(int, first);
        QFETCH(int, second);
        QStringList files;
        for (const QString& name : {QString("first"), QString("hang")}) {
            const QString path = QDir(work.path()).filePath("fixtures/" + name + ".mkv");
            QVERIFY(QFile::exists(path) || QFile::copy(input, path));
            files.append(path);
        }
        const QString outputs = outputFolder("signals-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(outputs));
        // A partial file that does not belong to this run. It is planted to show that the cleanup
        // goes by the run's own names and not by the ending .partial.
        const QString someoneElses = QDir(outputs).filePath("other.txt.1@elsewhere.partial");
        QFile planted(someoneElses);
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.close();
        // runCli would block until the process ends, and this test has to send signals while it
        // runs.
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEXPRO_HOME", QString::fromStdString(testCoreHome("hanginwrite")));
        environment.insert("LOCALAPPDATA", QDir(work.path()).filePath("data"));
        cli.setProcessEnvironment(environment);
        cli.start(ORVANTA_CLI,
                  QStringList{"--scene", "Test", "--parallel", "1", "--output-dir", outputs} + files);
        QVERIFY(cli.waitForStarted());
        // Lists the folder anew on each call, as the wait below needs. The pattern matches partial
        // files of the hung item and not the planted one.
        const auto partials = [&] { return QDir(outputs).entryList({"hang.txt.*.partial"}, QDir::Files); };
        // Both conditions are needed: first.txt shows that the good item is written, and the
        // partial file that the second item has begun. A signal sent earlier could stop the run
        // before the hung call.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(outputs).filePath("first.txt")) && !partials().isEmpty(),
                                 60000);
        QTest::qWait(300); // well inside the hung call
        QCOMPARE(::kill(pid_t(cli.processId()), first), 0);
        // The process must still be alive after 1.5 s; if the first signal ended it, the second
        // would have nothing left to prove.
        QVERIFY(!cli.waitForFinished(1500)); // the stop cannot end the call
        QCOMPARE(::kill(pid_t(cli.processId()), second), 0);
        QVERIFY(cli.waitForFinished(10000));
        // QProcess reports death by a signal as a crash, so this shows that the program handled
        // the signal and exited by itself.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 128 + second);
        QVERIFY2(cli.readAllStandardError().contains("Stopped at once by a second signal"), "no message");
        // The finished output and the planted file remain, while hang.txt and its partial file are
        // gone.
        QCOMPARE(QDir(outputs).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList({"first.txt", "other.txt.1@elsewhere.partial"}));
    }

    // A template's subfolder whose name a file holds cannot be made; the item says where and why.
    void aSubfolderThatCannotBeMadeSaysWhy() {
        const QString outputs = outputFolder("blocked");
        QVERIFY(QDir().mkpath(outputs));
        // An ordinary file takes the name that the scene's template uses as a subfolder, so
        // creating proxies fails whatever the user's rights are.
        QFile blocker(QDir(outputs).filePath("proxies"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString scenes = QDir(work.path()).filePath("fixtures/subfolder.json");
        QFile sceneFile(scenes);
        QVERIFY(sceneFile.open(QIODevice::WriteOnly));
        sceneFile.write(R"({"version": 1, "scenes": [{"name": "Test", "nodes": [
            {"type": "videoEncoder", "id": "v", "codec": "ffv1"},
            {"type": "output", "container": "matroska", "extension": "txt",
             "fileName": "proxies/$(OutputFile.Name).txt", "video": "v"}]}]})");
        sceneFile.close();
        const Run run =
            runCli("unloading", {"--scenes", scenes, "--scene", "Test", "--output-dir", outputs, input});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("Failed to create directory:\n" + QDir(outputs).filePath("proxies") +
                                  "\nReason: Not a directory"),
                 qPrintable(run.err));
        // The same for the output folder itself.
        const QString below = QDir(outputs).filePath("proxies/out");
        // The file proxies is still in place, so the output folder below it cannot be made either.
        // This stops the whole run before an item starts, hence 2 where the blocked subfolder of
        // one item gives 1.
        const Run folderRun = runCli("unloading", {"--scene", "Test", "--output-dir", below, input});
        QCOMPARE(folderRun.exitCode, 2);
        QVERIFY2(
            folderRun.err.contains("Failed to create directory:\n" + below + "\nReason: Not a directory"),
            qPrintable(folderRun.err));
    }

    // The same checks run with and without --verbose, so the file and the reason must be in the
    // ordinary message.
    void aCoreThatCannotLoadNamesTheFileAndTheReason_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("quiet") << QStringList{"--list-scenes"};
        QTest::newRow("--verbose") << QStringList{"--list-scenes", "--verbose"};
    }

    void aCoreThatCannotLoadNamesTheFileAndTheReason() {
        QFETCH(QStringList, arguments);
        const Run run = runCli("notalibrary", arguments);
        QCOMPARE(run.exitCode, 2);
        const QString library = QString::fromStdString(testCoreHome("notalibrary")) + "/libquorvexpro.so";
        // The reason is the dynamic loader's own text, "file too short", which it gives for a file
        // that cannot hold a library header. The path is expected twice, as the first place tried
        // and as the one that the reason is about.
        QVERIFY2(run.err.contains("Unable to load the Quorvex Pro library.") &&
                     run.err.contains("Tried: " + library + ", then ") &&
                     run.err.contains("Reason: " + library + ": file too short"),
                 qPrintable(run.err));
    }

    void aCoreThatThrowsAtStartIsAFailedStart() {
        const Run run = runCli("throwingevent", {"--list-scenes"});
        // An exception that escaped would abort the program and give -101; 2 shows that it was
        // caught and reported, with the core's own text in the message.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("Quorvex Pro initialization failed.") &&
                     run.err.contains("test core refuses the event \"errorLogWindow\""),
                 qPrintable(run.err));
    }
};

// Provides a main with a QCoreApplication and no GUI, so the tests run without a display. The
// include after it brings in the moc output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(CoreFailureTest)
#include "CoreFailureTest.moc"

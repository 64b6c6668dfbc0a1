// orvanta-cli's runs and what they write: real outputs, failing inputs and encoders, shared output folders.
#include "CliHarness.h"

#include "MediaProbe.h"

#include <QFileInfo>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <vector>

// Runs the real orvanta-cli as a child process and judges it from outside: by its exit code, its
// printed text or JSON events, and what lies in the output folder afterwards. Inputs are generated
// clips, some of them cut or built to make the encoder fail, and each test writes to an output
// folder of its own, so that a file count or an empty folder means something. A failing item must
// give exit code 1 and leave no output or partial file. Where several items want one name, files
// already there must stay as they are and the newcomer takes a numbered name such as "clip
// (3).mp4".
class RunsTest : public CliHarness {
    Q_OBJECT

private slots:
    // The time stamp filter maps frame N to slot N + N/3, so frame 2 stays on slot 2 and frame 3
    // moves to slot 4. The output has to fill the gaps with frames as well as keep the real ones,
    // or the picture would run ahead of the sound.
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
        // Slots 0 to 98 make 99 frames at a constant rate; 75 would mean that the gaps were closed
        // up instead of filled.
        QCOMPARE(probed.video.packets, 99L);
        // 99 frames at 25 per second last 3.96 s against 4 s of audio, which is just the one frame
        // allowed. The extra 1e-6 keeps floating-point rounding from failing that exact case.
        QVERIFY2(std::abs(probed.audio.durationSeconds - probed.video.durationSeconds) <=
                     0.04 + 1e-6, // one frame
                 qPrintable(QString("audio %1 s, video %2 s")
                                .arg(probed.audio.durationSeconds)
                                .arg(probed.video.durationSeconds)));
    }

    // One input is given three times on purpose: the three items want the same output name,
    // perhaps at the same moment, and each must still end up with a file of its own.
    void parallelAutoRunsEveryFile() {
        const QString input = shortClip();
        const QString outputs = QDir(work.path()).filePath("auto");
        QString out;
        QCOMPARE(
            runCli({"--scene", "fast", "--output-dir", outputs, "--parallel", "auto", input, input, input},
                   &out),
            0);
        // This listing takes in partial files too, so 3 means three outputs and no leftovers.
        QCOMPARE(QDir(outputs).entryList(QDir::Files).size(), 3);
        QVERIFY2(out.contains("Successful: 3, Failed: 0"), qPrintable(out));
    }

    // The output cannot grow past a few kilobytes: the core's encoder fails on its own thread, and the item
    // must still fail with the encoding error and leave nothing behind.

    void encoderFailureReachesTheItemError() {
        // Strong noise at crf 0 barely compresses, so this two-second picture should need far more
        // than the size limit set below. The fixture is made before the limit exists and is not
        // bound by it.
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
        // This runs in the child between fork and exec, so the limit binds the CLI and not the
        // test. Both the ignored signal and the limit survive exec. Without SIG_IGN, the first
        // write past 96 KiB (98304 bytes) would kill the process; with it, the write fails with an
        // error that the encoder can report.
        cli.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{96 * 1024, 96 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        cli.start(ORVANTA_CLI, {"--scene", "fast", "--output-dir", outputs, input});
        QVERIFY(cli.waitForFinished(120000));
        // Both streams are joined, so the check does not depend on which one carries the error.
        const QString said = QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(said.contains("Encoding failed"), qPrintable(said));
        QVERIFY2(QDir(outputs).isEmpty(), qPrintable(QDir(outputs).entryList().join(", ")));
    }

    void aLongInputNameIsWritten() {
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
        // QByteArray::replace changes nothing when the text is not found. If the extension is
        // spelled otherwise in Scenes, the scene stays an MP4 one, the run succeeds and the exit
        // code check below fails.
        const QString scenes =
            writeFile("partial-scenes.json",
                      QByteArray(Scenes).replace(R"("extension": "mp4")", R"("extension": "partial")"));
        const QString outputs = at("partial-out");
        const CliRun run = cli({"--scenes", scenes, "--scene", "fast", "--output-dir", outputs, "--json",
                                clip("partial-in", "clip.mkv")});
        QCOMPARE(run.exitCode, 1);
        // value(0) gives an empty object when there is no "failed" event, so the test then fails
        // with the CLI's output as its message instead of reading past the end of the list.
        QVERIFY2(
            eventsNamed(run.events, "failed").value(0)["error"].toString().contains("ends in \".partial\""),
            qPrintable(run.out));
        // The list is also empty when the folder was not created at all, so both outcomes count as
        // nothing written.
        QVERIFY(QDir(outputs).entryList(QDir::Files).isEmpty());
    }

    // A farm task's CPUs, not the node's, bound --parallel auto.

    void processesSharingAFolderKeepEachOthersFiles() {
        // The render-farm recipe: several processes at once, inputs of one name, one output folder.
        const QStringList inputs{clip("farm-a", "clip.mkv"), clip("farm-b", "clip.mkv"),
                                 clip("farm-c", "clip.mkv")};
        const QString outputs = at("farm-out");
        const QString scenes = writeFile("farm.json", FarmScenes);
        // Maps each reported output to its size and is kept over all rounds, so later processes
        // are also checked against the files of earlier ones.
        QMap<QString, qint64> finished;
        constexpr int Rounds = 4;
        constexpr int Processes = 4;
        for (int round = 0; round < Rounds; ++round) {
            // QProcess can be neither copied nor moved, hence the pointers. All processes of a
            // round are started before the first is waited for, otherwise they would not compete
            // for names.
            std::vector<std::unique_ptr<QProcess>> processes;
            for (int p = 0; p < Processes; ++p) {
                processes.push_back(std::make_unique<QProcess>());
                // Process p takes inputs p and p + 1, modulo 3: the pairs are 0 and 1, 1 and 2, 2
                // and 0, then 0 and 1 again. Processes 0 and 3 therefore work on the very same
                // files, while the others share only the base name "clip".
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
                // Two inputs times the scene's two outputs, master and proxy.
                QCOMPARE(outputsOfProcess.size(), 4);
                for (const QString& file : outputsOfProcess) {
                    // A path reported a second time, by this process or an earlier one, means that
                    // two items took the same name and one overwrote the other.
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
            // Every finished file was found above, so equal counts leave no room for a stray
            // partial file or placeholder.
            QCOMPARE(left.size(), finished.size());
        }
        // 4 rounds of 4 processes with 2 inputs and 2 outputs each make 64 different files.
        QCOMPARE(finished.size(), Rounds * Processes * 2 * 2);
    }

    // Takes the first three names an output could get, each in a different way: a file with
    // content, an empty file and a link that leads nowhere. The good item has to pass over all
    // three and land on "clip (3).mp4".
    void filesOfTheSameNameSurviveByteForByte() {
        const QString outputs = at("same-name");
        QDir().mkpath(outputs);
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i) {
            // Gives values from 0 to 250 (0, 138, 25 and so on) that repeat only after 251 bytes,
            // so lost or shifted content shows up in the comparison.
            bytes.append(char(i * 7919 % 251));
        }
        QFile taken(QDir(outputs).filePath("clip.mp4"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write(bytes);
        taken.close();
        QFile empty(QDir(outputs).filePath("clip (1).mp4"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // The link's target does not exist, so QFile::exists would call this name free, and
        // opening it for writing would create the target. The last check of the test makes sure
        // that this did not happen.
        QVERIFY(QFile::link(at("link-target.mp4"), QDir(outputs).filePath("clip (2).mp4")));
        const auto before = snapshot(outputs);

        // One good item and one that fails (a cut input of the same name): neither touches the user's files.
        const QString good = clip("same-name-in", "clip.mkv");
        const QString cutFolder = at("same-name-cut");
        QDir().mkpath(cutFolder);
        const QString cut = QDir(cutFolder).filePath("clip.mkv");
        QVERIFY(QFile::copy(clip("same-name-long", "x.mkv", 4), cut));
        // Half of the data is gone, but the start of the file still announces the full length;
        // that is how the CLI can tell that it ends early.
        QVERIFY(QFile(cut).resize(QFileInfo(cut).size() / 2));
        QString out;
        QString err;
        // One failed item is enough for exit code 1, even though the other one is written.
        QCOMPARE(runCli({"--scene", "fast", "--output-dir", outputs, good, cut}, &out, &err), 1);
        QVERIFY2(err.contains("ends early"), qPrintable(err));
        auto after = snapshot(outputs);
        QVERIFY(after.contains("clip (3).mp4"));
        // With the one expected output taken out, the folder must equal the earlier snapshot. This
        // also proves that the failed item left neither a "clip (4).mp4" nor a partial file.
        after.remove("clip (3).mp4");
        QCOMPARE(after, before);
        QVERIFY(!QFile::exists(at("link-target.mp4")));
    }

    void truncatedInputsFailAndHealthyOnesPass_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("error");
        // faststart puts the index at the front of the MP4. Without it the index would be in the
        // half that is cut off, and the file would be unreadable instead of ending early.
        const QStringList mp4{"-c:v", "libx264", "-preset",   "ultrafast",
                              "-c:a", "aac",     "-movflags", "+faststart"};
        const QStringList mkv{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "flac"};
        // Only the start of the message is fixed here, since the time that follows depends on how
        // the encoding spreads its bytes. An empty error marks a row that must succeed.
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
        const QString made = fixtures->make("end-" + name, arguments + encoding);
        QVERIFY(!made.isEmpty());
        const QString input = at("end-" + name);
        // QFile::copy refuses to replace an existing file, so an older copy has to go first.
        // Cutting the copy leaves the fixture whole for whoever asks for it again.
        QFile::remove(input);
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
            // The 4.0 s are the length given to both generated sources above; the two must be
            // changed together.
            QVERIFY2(err.contains(error) && err.contains("of the 4.0 s that its index promises"),
                     qPrintable(err));
            QVERIFY(QDir(outputs).isEmpty());
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(RunsTest)
#include "RunsTest.moc"

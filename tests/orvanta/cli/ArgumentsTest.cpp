// orvanta-cli's options: what it refuses and its exit codes, what it tells, the settings and scenes it takes.
#include "CliHarness.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QThread>

// Runs orvanta-cli with many argument lists and checks its exit codes, its output and the files it
// leaves or does not leave. The harness base class supplies the environment, the working folder,
// the clips and the parsed JSON events. Wrong usage and a failed setup end with 2, a failed item
// with 1. Several tests name input files that need not exist, because they look just at the event
// that announces the batch.
class ArgumentsTest : public CliHarness {
    Q_OBJECT

private slots:
    void exitCodes_data() {
        // Each row gives the arguments, the folder in which the core is looked for, the exit code
        // and a piece of the expected error text.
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
        // 0 lies just below the accepted range of 1 to 16.
        QTest::newRow("parallel out of range")
            << QStringList{"--scene", "fast", "--parallel", "0", "x.mkv"} << QString(REFCORE_HOME) << 2
            << "--parallel takes a number from 1 to 16";
        QTest::newRow("unknown scene") << QStringList{"--scene", "nope", "x.mkv"} << QString(REFCORE_HOME)
                                       << 2 << "There is no scene \"nope\"";
        QTest::newRow("parallel neither number nor auto")
            << QStringList{"--scene", "fast", "--parallel", "many", "x.mkv"} << QString(REFCORE_HOME) << 2
            << "or auto";
        // The arguments are valid here; the core's folder does not exist, so loading it is what
        // fails.
        QTest::newRow("no core") << QStringList{"--list-scenes"} << QDir(work.path()).filePath("nowhere") << 2
                                 << "Unable to load the Quorvex Pro library.";
        // An index equal to the count is already refused, so with a count of 3 the index has to
        // stay below 3.
        QTest::newRow("slice out of range") << QStringList{"--scene", "fast", "--slice", "3/3", "x.mkv"}
                                            << QString(REFCORE_HOME) << 2 << "--slice takes INDEX/COUNT";
        QTest::newRow("no scene file")
            << QStringList{"--scenes", QDir(work.path()).filePath("none.json"), "--list-scenes"}
            << QString(REFCORE_HOME) << 2 << "Cannot read the scenes";
        QTest::newRow("no file list")
            << QStringList{"--scene", "fast", "--files-from", QDir(work.path()).filePath("none")}
            << QString(REFCORE_HOME) << 2 << "Cannot read the file list";
        QTest::newRow("log file not writable")
            << QStringList{"--list-scenes", "--log-file", QDir(work.path()).filePath("none/x.log")}
            << QString(REFCORE_HOME) << 2 << "Cannot open the log file";
        // The arguments pass every check and the input exists, but it is the core's JSON scene
        // file. The run therefore gets as far as the item and ends with 1 instead of 2.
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
        // Errors are expected on the error stream, which keeps standard output free for results.
        QVERIFY2(err.contains(message), qPrintable(err));
        // What is missing, in two lines, not the whole help.
        if (QStringList{"no arguments", "no scene"}.contains(QTest::currentDataTag())) {
            QVERIFY2(err.count('\n') == 2, qPrintable(err));
        }
        // The log folder is named when the core does not load or an item fails, where the logs can
        // tell more. The rows about wrong arguments do not ask for it.
        if (QString(QTest::currentDataTag()) == "no core" || exitCode == 1) {
            QVERIFY2(err.contains("The logs are in " + QDir(work.path()).filePath("data/QuorvexPro/logs")),
                     qPrintable(err));
        }
        // A failed item must leave no partial output behind. The check also holds when the folder
        // was never created.
        if (exitCode == 1) {
            QVERIFY(QDir(QDir(work.path()).filePath("bad")).isEmpty());
        }
    }

    void informationOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("pattern");
        // Anchored at both ends, so the output has to be these two lines and nothing else.
        QTest::newRow("version") << QStringList{"--version"}
                                 << "^orvanta-cli \\d+\\.\\d+\\.\\d+\\nFFmpeg \\S+\\n$";
        // The class [\s\S] also matches line breaks, which a plain dot does not, so the option may
        // stand in any later line.
        QTest::newRow("help") << QStringList{"--help"}
                              << "^Usage: orvanta-cli \\[options\\][\\s\\S]*--skip-existing";
        // The full help adds the options that Qt itself handles, and --qmljsdebugger is one of
        // them.
        QTest::newRow("help-all") << QStringList{"--help-all"} << "--files-from[\\s\\S]*--qmljsdebugger";
    }

    void informationOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, pattern);
        // No core is needed to ask what the program is.
        QProcessEnvironment environment = cliEnvironment();
        // Points at a folder that does not exist, so an attempt to load the core would fail the
        // run.
        environment.insert("QUORVEXPRO_HOME", QDir(work.path()).filePath("nowhere"));
        const CliRun run = cli(arguments, {}, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(QRegularExpression(pattern).match(run.out).hasMatch(), qPrintable(run.out));
    }

    void parallelAutoKeepsWithinTheTasksCpus_data() {
        QTest::addColumn<QString>("cpus");
        QTest::addColumn<int>("parallel");
        // In both rows the expected number of parallel items is half the CPUs given to the task.
        QTest::newRow("2 CPUs") << "2" << 1;
        QTest::newRow("4 CPUs") << "4" << 2;
    }

    void parallelAutoKeepsWithinTheTasksCpus() {
        QFETCH(QString, cpus);
        QFETCH(int, parallel);
        // On a smaller machine the core count itself could hold the number down, and the 4 CPU row
        // would then say nothing about the variable.
        if (QThread::idealThreadCount() < 4) {
            QSKIP("needs a machine with 4 cores or more");
        }
        QProcessEnvironment environment = cliEnvironment();
        environment.insert("SLURM_CPUS_PER_TASK", cpus);
        // Four inputs, so that the number of files is not what limits the result to 1 or 2.
        const CliRun run = cli({"--scene", "fast", "--json", "--output-dir", at("task-cpus"), "a.mkv",
                                "b.mkv", "c.mkv", "d.mkv"},
                               {}, environment);
        // If the event is missing, value(0) yields an empty object and the number reads as 0, so
        // the comparison fails instead of reading past the end of the list.
        QCOMPARE(eventsNamed(run.events, "batchStarted").value(0)["parallel"].toInt(), parallel);
    }

    // A worker process encodes with the threads its row has in the batch's schedule, as an item in process
    // does.

    void scenesFromAFileAreReadOnly() {
        const QString scenes = writeFile("own-scenes.json", TwoOutputScenes);
        // Without write permission, an attempt to save the scenes back would fail. An
        // administrator's account can pass over that, which is why the content is compared at the
        // end as well.
        QFile::setPermissions(scenes, QFile::ReadOwner);
        const CliRun listed = cli({"--scenes", scenes, "--list-scenes"});
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out, QString("pair\n"));
        const CliRun json = cli({"--scenes", scenes, "--list-scenes", "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8());
        // The extensions come in a fixed order, mp4 before mkv, because JSON arrays are compared
        // element by element; the order of the keys in the object does not matter.
        QCOMPARE(document.array(), (QJsonArray{QJsonObject{{"name", "pair"},
                                                           {"video", true},
                                                           {"audio", false},
                                                           {"extensions", QJsonArray{"mp4", "mkv"}}}}));
        // A real run with the scene, since listing alone would not show that the file's scenes can
        // be used for encoding.
        QCOMPARE(cli({"--scenes", scenes, "--scene", "pair", "--output-dir",
                      QDir(work.path()).filePath("own"), shortClip()})
                     .exitCode,
                 0);
        QFile file(scenes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even a rewrite with the same meaning but another layout would
        // be noticed.
        QCOMPARE(file.readAll(), QByteArray(TwoOutputScenes));
        // The core's own scenes are untouched by it.
        QCOMPARE(cli({"--list-scenes"}).out, QString("fast\n"));
    }

    // A queue prepared in the window runs here: its Ready and Failed items, each with its scene and folder.

    void processingModeIsTheCommandLinesOwn_data() {
        // The expected number is the requested one, limited by the number of files: 3 stored
        // threads with 5 files give 3, with 2 files 2, and --parallel 16 with 2 files gives 2.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("parallel");
        QTest::newRow("default: auto, at most one per file") << QStringList{} << 1 << 1;
        QTest::newRow("window's settings") << QStringList{"--use-app-settings"} << 5 << 3;
        QTest::newRow("window's settings, fewer files") << QStringList{"--use-app-settings"} << 2 << 2;
        QTest::newRow("--parallel wins") << QStringList{"--use-app-settings", "--parallel", "2"} << 5 << 2;
        QTest::newRow("--parallel above the files") << QStringList{"--parallel", "16"} << 2 << 2;
    }

    // batchStarted reports the items that really run at once.

    void processingModeIsTheCommandLinesOwn() {
        QFETCH(QStringList, arguments);
        QFETCH(int, files);
        QFETCH(int, parallel);
        // Written to the place where QSettings keeps the window's settings under the test's
        // configuration folder. Mode 1 is parallel, with 3 threads.
        QDir().mkpath(QDir(work.path()).filePath("config/QuorvexPro"));
        QVERIFY(!writeFile("config/QuorvexPro/Orvanta.conf",
                           "[General]\nprocessingMode=1\nparallelThreadCount=3\n")
                     .isEmpty());
        // The inputs are names without files behind them. The batch is announced before their
        // absence matters, so the exit code is not checked.
        QStringList inputs;
        for (int i = 0; i < files; ++i) {
            inputs.append(QStringLiteral("missing%1.mkv").arg(i));
        }
        const CliRun run =
            cli(QStringList{"--scene", "fast", "--json", "--output-dir", QDir(work.path()).filePath("mode")} +
                arguments + inputs);
        QCOMPARE(eventsNamed(run.events, "batchStarted").value(0)["parallel"].toInt(), parallel);
    }

    void aDryRunPrintsThePlanAndWritesNothing() {
        const QString scenes = writeFile("dry.json", TwoOutputScenes);
        // Two inputs with the same base name, one of them in a subfolder, would both become
        // one.mp4. That makes the plan resolve a clash between its own items and shows that
        // folders are searched in depth.
        const QString first = clip("dry-in", "one.mkv");
        const QString second = clip("dry-in/sub", "one.mkv");
        const QString outputs = at("dry-out");
        QVERIFY(QDir().mkpath(outputs));
        // Takes the first choice of name, so the numbering has to start at 1.
        QVERIFY(!writeFile("dry-out/one.mp4", "the user's").isEmpty());
        // Holds the content of the output folder by name, so that a new, missing or altered file
        // shows up in the comparison after the run.
        const QMap<QString, QByteArray> before = snapshot(outputs);
        const QString log = at("dry.log");
        const CliRun run = cli(
            {"--scenes", scenes, "-s", "pair", "-o", outputs, "--log-file", log, "--dry-run", at("dry-in")});
        QCOMPARE(run.exitCode, 0);
        const QDir out(outputs);
        // one.mp4 exists, so the first item moves to "one (1)". Nothing is written for it, yet the
        // second item gets "one (2)", so names already planned count as taken. One number serves
        // both outputs of an item: the mkv is called "one (1)_copy" although "one_copy" is free.
        QCOMPARE(
            run.out.split('\n', Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("%1 [pair] -> %2, %3")
                             .arg(first, out.filePath("one (1).mp4"), out.filePath("one (1)_copy.mkv")),
                         QStringLiteral("%1 [pair] -> %2, %3")
                             .arg(second, out.filePath("one (2).mp4"), out.filePath("one (2)_copy.mkv"))}));
        QCOMPARE(snapshot(outputs), before);
        // The log file was asked for on the command line, but a dry run does not create it.
        QVERIFY(!QFile::exists(log));
        // Nor a folder to write into.
        QCOMPARE(cli({"--scenes", scenes, "-s", "pair", "-o", at("dry-none"), "--dry-run", first}).exitCode,
                 0);
        QVERIFY(!QFileInfo::exists(at("dry-none")));
    }

    // --quiet: the failures and the summary, nothing for what went well.

    void listsTheScenes() {
        QString out;
        // The harness's scene store holds this one scene, which the other tests rely on when they
        // pass --scene fast.
        QCOMPARE(runCli({"--list-scenes"}, &out), 0);
        QCOMPARE(out, QString("fast\n"));
    }
};

// The program under test runs as a process of its own, so the test needs no display and no GUI
// application object.
QTEST_GUILESS_MAIN(ArgumentsTest)
#include "ArgumentsTest.moc"

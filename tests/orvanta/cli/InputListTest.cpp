// orvanta-cli's inputs: file lists and slices, folders, queue files, and names that are no UTF-8.
#include "CliHarness.h"

#include "MediaProbe.h"

#include <QFileInfo>
#include <QJsonArray>

#include <filesystem>
#include <numeric>
#include <set>

// Checks which inputs orvanta-cli takes, in which order, and what it refuses. Inputs come as
// arguments, lists, folders and queue files, and the tests judge them by the events, the exit code
// and the files left on disk. Several list tests need no media, since a missing file still
// produces a failed event with its name. Throughout, exit code 1 means that an item failed and 2
// that the command was refused before any item ran.
class InputListTest : public CliHarness {
    Q_OBJECT

private slots:
    void namesThatAreNoUtf8KeepTheirBytes_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("mode");
        // The prefix is pasted into the shell script between double quotes, so it is the shell
        // that expands $PWD, after its cd into the test folder.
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
        // The row's tag becomes part of the folder name: "relative, isolated" gives
        // bytes-relative-isolated. Each row thus starts without the outputs of another.
        const std::filesystem::path folder =
            at(QStringLiteral("bytes-%1").arg(QTest::currentDataTag()).replace(' ', '-').replace(',', ""))
                .toStdString();
        std::filesystem::create_directories(folder);
        const std::string source = clip("bytes-source", "clip.mkv").toStdString();
        // In each name a lone byte above 0x7F is followed by a dot, which is not valid UTF-8. The
        // two names differ in that byte only, so a conversion that replaced it would make them
        // collide.
        for (const char* name : {"caf\xe9.mkv", "caf\xe8.mkv"}) {
            std::filesystem::copy_file(source, folder / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        // The names go through a shell because QProcess takes its arguments as QString, which
        // cannot carry such bytes. printf makes them from octal: 351 is 0xE9 and 350 is 0xE8. $0
        // is the folder and $1 the program. exec puts the tool in the shell's place, so the exit
        // status read below is the tool's own.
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
        // Names are gathered as raw byte strings, and in a set, as a directory is listed in no
        // particular order.
        std::set<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) {
            written.insert(entry.path().filename().string());
        }
        // The comparison is exact, so a leftover partial file or a name with a replaced byte fails
        // it. The two hidden files are the tool's own and belong beside the outputs.
        const std::set<std::string> expected{".orvanta-completed.json", ".orvanta-completed.lock",
                                             "caf\xe8.mp4", "caf\xe9.mp4"};
        // The names are joined with "|" and percent-encoded, so that the failure message shows the
        // exact bytes in plain ASCII.
        QVERIFY2(written == expected,
                 QByteArray::fromStdString(std::accumulate(written.begin(), written.end(), std::string(),
                                                           [](std::string all, const std::string& name) {
                                                               return all + name + "|";
                                                           }))
                     .toPercentEncoding()
                     .constData());
        QCOMPARE(probeMedia((folder / "out" / "caf\xe9.mp4").string()).video.packets, 10L);
        // JSON text cannot hold the raw byte, so the event spells it as \xE9. That backslash is
        // itself escaped in JSON, hence two of them in the raw literal. The closing quote pins the
        // end of the name.
        QVERIFY2(out.contains(R"(caf\\xE9.mp4")") && out.contains(R"(caf\\xE8.mp4")"), out.constData());
        // QTemporaryDir cannot remove names that are no UTF-8.
        std::filesystem::remove_all(folder);
    }

    void filesFromAndSlices_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("files");
        // One list with several edge cases: a CRLF line end, an empty line, a name with a space
        // and a last line without a line end. Four names must come out of it.
        const QByteArray list = "a.mkv\r\n\nb c.mkv\nd.mkv\ne.mkv";
        const QString listFile = writeFile("list.txt", list);
        const QStringList all{"a.mkv", "b c.mkv", "d.mkv", "e.mkv"};
        QTest::newRow("list file") << QStringList{"--files-from", listFile} << QByteArray() << all;
        QTest::newRow("standard input") << QStringList{"--files-from", "-"} << list << all;
        QTest::newRow("arguments first")
            << QStringList{"x.mkv", "--files-from", listFile} << QByteArray() << QStringList{"x.mkv"} + all;
        QTest::newRow("slice 0/2") << QStringList{"--files-from", listFile, "--slice", "0/2"} << QByteArray()
                                   << all.mid(0, 2);
        QTest::newRow("slice 1/2") << QStringList{"--files-from", listFile, "--slice", "1/2"} << QByteArray()
                                   << all.mid(2, 2);
        // The expected slices agree with slice k of n running from 4k/n up to 4(k+1)/n, both
        // rounded down. For 1/3 that is 1 up to 2, one file; for 2/3 it is 2 up to 4, two files.
        // Together the slices cover the list without overlap.
        QTest::newRow("slice 1/3") << QStringList{"--files-from", listFile, "--slice", "1/3"} << QByteArray()
                                   << all.mid(1, 1);
        QTest::newRow("slice 2/3") << QStringList{"--files-from", listFile, "--slice", "2/3"} << QByteArray()
                                   << all.mid(2, 2);
        QTest::newRow("slice 5/6") << QStringList{"--files-from", listFile, "--slice", "5/6"} << QByteArray()
                                   << all.mid(3, 1);
        // With more slices than files some are empty: 0/6 runs from 0 up to 4/6, rounded down to
        // 0.
        QTest::newRow("empty slice 0/6")
            << QStringList{"--files-from", listFile, "--slice", "0/6"} << QByteArray() << QStringList{};
        // The length is passed because a C string would end at the first NUL. The 19 bytes include
        // the literal's own terminator, so the list ends in two NULs and the empty entry must not
        // count. A name that starts with a dash stays a file, and a line feed inside a name is
        // kept.
        QTest::newRow("NUL-separated")
            << QStringList{"--null", "--files-from",
                           writeFile("list0.txt", QByteArray("a.mkv\0-x\0b c\n.mkv\0", 19))}
            << QByteArray() << QStringList{"a.mkv", "-x", "b c\n.mkv"};
        // Here the 11 bytes stop after the last letter, so the final name has no NUL behind it and
        // must still be read.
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
        // An empty slice is a successful run of nothing. With any files at all, each one fails and
        // the exit code is 1.
        QCOMPARE(run.exitCode, files.isEmpty() ? 0 : 1);
        QCOMPARE(eventsNamed(run.events, "batchStarted").value(0)["items"].toInt(), files.size());
        // The order is compared as well, which --parallel 1 makes possible: items fail one after
        // the other, in list order.
        QCOMPARE(filesOf(eventsNamed(run.events, "failed")), files);
    }

    void listsThatCannotBeReadAsAskedAreRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("NUL in a line list")
            << QStringList{"--files-from", writeFile("nul-in-lines.txt", QByteArray("a.mkv\0b.mkv\n", 12))}
            << "has NUL bytes in it; a list that find -print0 wrote needs --null.";
        // /dev/zero never ends, so the tool has to stop reading at its limit and cannot wait for
        // the end of the file. The data is all NUL bytes, yet the size is the reason expected even
        // without --null.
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
        // The refusal must come before the output folder is made.
        QVERIFY(!QFileInfo::exists(at("refused-lists")));
    }

    // Every name the file system takes can be written: the partial file's name is the one shortened.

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
        // Proves that the scene file loads and that its names are known, so a failure further down
        // points at the queue.
        QCOMPARE(cli({"--scenes", scenes, "--list-scenes"}).out, QString("fast\npair\n"));
        const QString root = QDir(work.path()).filePath("queued");
        // The folder listings below are compared exactly, so nothing from an earlier run may
        // remain.
        QDir(root).removeRecursively();
        // Each entry writes to a folder of its own under root, which lets the test tell from the
        // folders alone which entries ran.
        const auto entry = [&](const QString& scene, const QString& folder, int status) {
            return QJsonObject{{"filePath", clip},
                               {"sceneName", scene},
                               {"outputDirectory", QDir(root).filePath(folder)},
                               {"status", status}};
        };
        // Of the four entries, those with status 0 and 3 are run and those with 2 and 4 are passed
        // over, as the checks below show.
        const QJsonArray items{entry("fast", "a", 0), entry("fast", "done", 2), entry("pair", "c", 3),
                               entry("fast", "off", 4)};
        const QString queue = writeFile(
            "batch.orvanta.json", QJsonDocument(QJsonObject{{"version", 1}, {"items", items}}).toJson());
        const CliRun run = cli({"--scenes", scenes, "--queue", queue, "--json"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QDir(QDir(root).filePath("a")).entryList(QDir::Files), QStringList{"short.mp4"});
        QCOMPARE(QDir(QDir(root).filePath("c")).entryList(QDir::Files),
                 (QStringList{"short.mp4", "short_copy.mkv"}));
        // A passed-over entry leaves no trace: its output folder is not even created.
        QVERIFY(!QFileInfo::exists(QDir(root).filePath("done")));
        QVERIFY(!QFileInfo::exists(QDir(root).filePath("off")));
        // Counts items, not files: the two entries that ran wrote three files between them.
        QCOMPARE(run.events.last()["succeeded"].toInt(), 2);

        // A scene the queue names that is not there, and a file that is no queue, stop before anything runs.
        const QString missing =
            writeFile("missing.orvanta.json",
                      QJsonDocument(QJsonObject{{"version", 1}, {"items", QJsonArray{entry("gone", "x", 0)}}})
                          .toJson());
        const CliRun noScene = cli({"--scenes", scenes, "--queue", missing});
        QCOMPARE(noScene.exitCode, 2);
        QVERIFY2(noScene.err.contains("There is no scene \"gone\""), qPrintable(noScene.err));
        // The scene file is valid JSON with a version but has no items, so being parseable is not
        // enough to pass as a queue.
        const CliRun notAQueue = cli({"--queue", scenes});
        QCOMPARE(notAQueue.exitCode, 2);
        QVERIFY2(notAQueue.err.contains("Cannot read the queue:"), qPrintable(notAQueue.err));
        // Each queue entry names its own scene, and giving --scene along with --queue is refused.
        QCOMPARE(cli({"--queue", queue, "--scene", "fast"}).exitCode, 2);
    }

    void foldersBringTheirMediaFiles_data() {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("subfolders too") << QStringList{} << QStringList{"A.mkv", "b.mkv", "deep/c.MP4"};
        QTest::newRow("no recursive") << QStringList{"--no-recursive"} << QStringList{"A.mkv", "b.mkv"};
    }

    // A folder brings its media files in name order, as the window's Add Folder does; the rest stays out.

    void foldersBringTheirMediaFiles() {
        QFETCH(QStringList, mode);
        QFETCH(QStringList, names);
        const QString folder = "folder-" + QString(QTest::currentDataTag()).replace(' ', '-');
        // The files are created in an order other than the expected one, so the result cannot be
        // right by accident. The upper-case MP4 must still be recognised as media.
        for (const char* name : {"b.mkv", "A.mkv", "deep/c.MP4"}) {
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
        // Two items run at a time, so only the number of started events is compared. The order is
        // checked on outputResolved, which follows the input order.
        QCOMPARE(filesOf(eventsNamed(run.events, "started")).size(), names.size());
        QStringList resolved = filesOf(eventsNamed(run.events, "outputResolved"));
        QCOMPARE(resolved, expected);
    }

    // A folder's walk goes by bytes too: names that are no UTF-8 are found, and their outputs keep them.

    void aFolderBringsNamesThatAreNoUtf8() {
        // The folder's own name is plain ASCII, so it can go through the harness as an ordinary
        // argument. The odd bytes are met only when the tool walks the folder.
        const std::filesystem::path folder = at("bytes-folder").toStdString();
        std::filesystem::create_directories(folder);
        const std::string source = clip("bytes-folder-source", "clip.mkv").toStdString();
        for (const char* name : {"caf\xe9.mkv", "caf\xe8.mkv"}) {
            std::filesystem::copy_file(source, folder / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const QString outputs = at("bytes-folder-out");
        const CliRun run = cli({"-s", "fast", "-o", outputs, at("bytes-folder")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err.right(1500)));
        std::set<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(outputs.toStdString())) {
            written.insert(entry.path().filename().string());
        }
        // Both outputs must be there under their original bytes, beside the tool's two own files
        // and nothing else.
        QCOMPARE(written, (std::set<std::string>{".orvanta-completed.json", ".orvanta-completed.lock",
                                                 "caf\xe8.mp4", "caf\xe9.mp4"}));
    }

    // --dry-run names what a run would make, around the files that are there, and writes nothing.
};

QTEST_GUILESS_MAIN(InputListTest)
#include "InputListTest.moc"

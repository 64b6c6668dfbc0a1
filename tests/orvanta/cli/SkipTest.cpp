// orvanta-cli run again over its own outputs: --skip-existing, retries, slices and runs at the same time.
#include "CliHarness.h"

#include "MediaProbe.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

#include <memory>
#include <vector>

// Runs orvanta-cli again over folders that already hold its outputs, or lets two runs share one
// folder, and checks from the JSON events which inputs were made and which were skipped. What
// counts as done is decided by the record ".orvanta-completed.json" beside the outputs, which ties
// an input's path, size and time and the scene's hash to the output files; a matching file name
// alone proves nothing. A first run therefore has to finish before --skip-existing can find
// anything, though it need not carry that option itself. The record is a dot file, so the folder
// listings compared here do not show it.
class SkipTest : public CliHarness {
    Q_OBJECT

private slots:
    void skipExistingSkipsOnlyCompleteItems() {
        const QString clip = shortClip();
        // An existing copy is kept, because QFile::copy fails when its target is already there.
        const QString other = QDir(work.path()).filePath("fixtures/other.mkv");
        QVERIFY(QFile::exists(other) || QFile::copy(clip, other));
        const QString outputs = QDir(work.path()).filePath("skip");
        // This run has no --skip-existing, yet the next one skips its clip: outputs are recorded
        // either way.
        QCOMPARE(cli({"--scene", "fast", "--output-dir", outputs, clip}).exitCode, 0);
        // An empty file under the first name is not a finished output, and it is not overwritten either.
        QVERIFY(!writeFile("skip/other.mp4", {}).isEmpty());

        const CliRun run =
            cli({"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json", clip, other});
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> skipped = eventsNamed(run.events, "skipped");
        // QCOMPARE leaves the test when the lists differ, so skipped[0] below is read only when
        // there is exactly one entry.
        QCOMPARE(filesOf(skipped), QStringList{clip});
        QCOMPARE(skipped[0]["reason"].toString(), QString("outputsExist"));
        QCOMPARE(skipped[0]["outputs"].toArray().toVariantList(),
                 QVariantList{QDir(outputs).filePath("short.mp4")});
        // A skipped item must not be announced as started, so only the other input appears here.
        QCOMPARE(filesOf(eventsNamed(run.events, "started")), QStringList{other});
        // The empty "other.mp4" holds the plain name, so the new output moves on to the first
        // numbered one.
        QCOMPARE(eventsNamed(run.events, "completed").value(0)["output"].toString(),
                 QDir(outputs).filePath("other (1).mp4"));
        // The last event is the summary of the run, and it counts skipped items apart from those
        // that succeeded.
        QCOMPARE(run.events.last()["skipped"].toInt(), 1);
        QCOMPARE(run.events.last()["succeeded"].toInt(), 1);
        // Sorting by name puts "other (1).mp4" before "other.mp4", because a space comes before a
        // dot.
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name),
                 (QStringList{"other (1).mp4", "other.mp4", "short.mp4"}));
    }

    // Two inputs of one base name from different folders: each re-run finds its own output, in list order.

    void skipExistingTellsInputsOfOneNameApart() {
        const QString clip = shortClip();
        QStringList inputs;
        for (const QString folder : {"first", "second"}) {
            QDir().mkpath(QDir(work.path()).filePath("fixtures/" + folder));
            inputs.append(QDir(work.path()).filePath("fixtures/" + folder + "/short.mkv"));
            QVERIFY(QFile::exists(inputs.last()) || QFile::copy(clip, inputs.last()));
        }
        const QString outputs = QDir(work.path()).filePath("same-name");
        // Only the first input is made here, so "short.mp4" is recorded as belonging to it.
        QCOMPARE(cli({"--scene", "fast", "--output-dir", outputs, inputs[0]}).exitCode, 0);

        // The second input also maps to "short.mp4", which exists by now. Going by the name alone
        // would skip it and its clip would never be made; the record shows that the file came from
        // another path, so it gets "short (1).mp4".
        CliRun run = cli(
            {"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json", inputs[0], inputs[1]});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesOf(eventsNamed(run.events, "skipped")), QStringList{inputs[0]});
        QCOMPARE(eventsNamed(run.events, "completed").value(0)["output"].toString(),
                 QDir(outputs).filePath("short (1).mp4"));

        run = cli(
            {"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json", inputs[0], inputs[1]});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesOf(eventsNamed(run.events, "skipped")), inputs);
        // The second input has to be matched with the numbered file. Reporting "short.mp4" here
        // would mean that it was skipped on the strength of the first input's output.
        QCOMPARE(eventsNamed(run.events, "skipped").value(1)["outputs"].toArray().toVariantList(),
                 QVariantList{QDir(outputs).filePath("short (1).mp4")});
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name),
                 (QStringList{"short (1).mp4", "short.mp4"}));
    }

    // Camera cards with the same clip names, split over slices that run one after another into one folder:
    // the first submission makes every clip once, and submitting the same slices again makes nothing.

    void sameNamesAcrossSlicesAreEachMadeOnce_data() {
        // The list has four inputs: two slices split it evenly, three cannot, and four leave one
        // input for each slice.
        QTest::addColumn<int>("slices");
        QTest::newRow("2 slices") << 2;
        QTest::newRow("3 slices") << 3;
        QTest::newRow("4 slices") << 4;
    }

    void sameNamesAcrossSlicesAreEachMadeOnce() {
        QFETCH(int, slices);
        // Each row has its own folder, or the outputs of one slice count would already be there
        // for the next.
        const QString base = QStringLiteral("cards-%1").arg(slices);
        QStringList inputs;
        for (const QString card : {"card1", "card2"}) {
            for (const QString name : {"A001.mov", "A002.mov"}) {
                inputs.append(clip(base + "/" + card, name));
            }
        }
        const QString list = writeFile(base + "/list.txt", inputs.join('\n').toUtf8());
        const QString outputs = at(base + "/out");
        // Round 0 starts with an empty output folder and must make everything; round 1 submits the
        // same slices and must make nothing.
        for (int round = 0; round < 2; ++round) {
            QStringList completed;
            QStringList skipped;
            for (int slice = 0; slice < slices; ++slice) {
                // Slices count from zero, so three of them are 0/3, 1/3 and 2/3. They run one
                // after another, and a later slice meets files of the same name from an earlier
                // one without having their inputs in its own share.
                const CliRun run =
                    cli({"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json",
                         "--files-from", list, "--slice", QStringLiteral("%1/%2").arg(slice).arg(slices)});
                QCOMPARE(run.exitCode, 0);
                completed += filesOf(eventsNamed(run.events, "completed"));
                skipped += filesOf(eventsNamed(run.events, "skipped"));
            }
            // Which slice handles which input is left open, so the lists are sorted before they
            // are compared. An input made twice would still show, as a duplicate entry.
            completed.sort();
            skipped.sort();
            QStringList all = inputs;
            all.sort();
            QCOMPARE(completed, round == 0 ? all : QStringList());
            QCOMPARE(skipped, round == 0 ? QStringList() : all);
            // Checked after both rounds: two cards with two clip names give four files, and the
            // second round must not add a fifth.
            QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name),
                     (QStringList{"A001 (1).mp4", "A001.mp4", "A002 (1).mp4", "A002.mp4"}));
        }
    }

    // A retry after a failure makes the item that failed and skips the one that worked.

    void aRetryMakesWhatFailedAndSkipsWhatWorked_data() {
        // Both ways of running an item have to keep the record in the same manner, so the whole
        // retry is done once without and once with --isolate.
        QTest::addColumn<QStringList>("mode");
        QTest::newRow("in process") << QStringList{};
        QTest::newRow("isolated") << QStringList{"--isolate"};
    }

    void aRetryMakesWhatFailedAndSkipsWhatWorked() {
        QFETCH(QStringList, mode);
        const QString base = mode.isEmpty() ? "retry" : "retry-isolated";
        QDir().mkpath(at(base + "/a"));
        const QString broken = writeFile(base + "/a/clip.mkv", QByteArray("not a video ").repeated(50));
        const QString good = clip(base + "/b", "clip.mkv");
        const QString outputs = at(base + "/out");
        // With --parallel 1 the broken item, which is first in the list, has failed before the
        // good one looks for a name. That is why the good one gets the plain "clip.mp4" every
        // time.
        const QStringList arguments =
            mode + QStringList{"--scene", "fast", "--output-dir", outputs, "--parallel", "1", "--json"};
        CliRun run = cli(arguments + QStringList{broken, good});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(filesOf(eventsNamed(run.events, "failed")), QStringList{broken});
        QCOMPARE(eventsNamed(run.events, "completed").value(0)["output"].toString(),
                 QDir(outputs).filePath("clip.mp4"));

        // The failed input is replaced under its old path, as a user would do before a retry.
        QVERIFY(QFile::remove(broken) && QFile::copy(good, broken));
        // The repaired input is first in the list and would like "clip.mp4", but that file is
        // recorded for the second one. It must not be skipped because of it, nor overwrite it, so
        // it becomes "clip (1).mp4".
        run = cli(arguments + QStringList{"--skip-existing", broken, good});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesOf(eventsNamed(run.events, "skipped")), QStringList{good});
        QCOMPARE(filesOf(eventsNamed(run.events, "completed")), QStringList{broken});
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
        // A folder for each row, with spaces replaced: "changed input" works in
        // "recorded-changed-input".
        const QString folder = at("recorded-" + QString(kind).replace(' ', '-'));
        QDir().mkpath(folder);
        const QString input = QDir(folder).filePath("clip.mp4");
        // The input is named just like the output the scene would write, and it lies where the
        // output goes. It takes up that name itself, so the first real output is "clip (1).mp4".
        QVERIFY(QFile::copy(clip("recorded-source", "clip.mkv"), input));
        QString scenes = writeFile("recorded-scenes.json", Scenes);
        // Starts a new process on each call and captures by reference, so a scenes file rewritten
        // further down is used by the next call. There is no --output-dir, and outputs go to the
        // input's folder; the input is given relative to the working directory.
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
        QString expected = "clip (1).mp4";
        if (kind == "unrelated") {
            QVERIFY(QFile::rename(input, QDir(folder).filePath("clip.mkv")));
            QVERIFY(QFile::copy(QDir(folder).filePath("clip.mkv"), input));
        }
        if (kind == "scene" || kind == "changed input") {
            // Makes "clip (1).mp4" and a valid record first, so that the change below is the only
            // reason not to skip.
            QCOMPARE(eventsNamed(run(), "completed").size(), 1);
            if (kind == "scene") {
                // Only the preset inside the scene changes while its name stays "fast", so
                // comparing scene names would not notice it.
                scenes =
                    writeFile("recorded-scenes.json", QByteArray(Scenes).replace("ultrafast", "superfast"));
            } else {
                QFile file(input);
                QVERIFY(file.open(QIODevice::ReadWrite));
                // Moves the modification time back by a minute and leaves content and size alone,
                // so the time by itself must be enough to make the record stale.
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                         QFileDevice::FileModificationTime));
            }
            // "clip (1).mp4" from the first run stays in place although it no longer counts, and
            // the new output takes the next number.
            expected = "clip (2).mp4";
        }
        if (kind == "by hand" || kind == "format") {
            // The input as its own output, and an output that is not there: neither proves anything.
            QVERIFY(QFile::copy(input, QDir(folder).filePath("clip (1).mp4")));
            // Path and size are those of the real input, while the time 0 and the short hash fit
            // nothing. Both uses of %2 are filled by the one size argument.
            const QByteArray entry = QStringLiteral(R"({"input": {"path": "%1", "size": %2, "modified": 0},
                                   "scene": {"name": "fast", "hash": "sha256:0"},
                                   "outputs": [{"name": "clip.mp4", "size": %2}]})")
                                         .arg(QFileInfo(input).canonicalFilePath())
                                         .arg(QFileInfo(input).size())
                                         .toUtf8();
            // The two rows differ only in the format number, 1 or 2. Neither record may lead to a
            // skip, and neither may stop the run from recording its own output, which the last
            // check of the test relies on.
            QVERIFY(!writeFile(record, R"({"orvantaCompleted": )" + QByteArray(kind == "format" ? "2" : "1") +
                                           R"(, "items": [)" + entry + "]}")
                         .isEmpty());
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
        // The age decides the outcome. A partial file an hour old is taken for abandoned and its
        // name is free again; a fresh one could belong to a process still at work on another
        // machine, so it stays and the output gets a numbered name.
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
        // The empty file stands for a name that was reserved but never filled. The partial file
        // beside it carries the same name plus a process number and a host.
        QVERIFY(!writeFile(QDir(outputs).filePath("clip.mp4"), {}).isEmpty());
        const QString partial = QDir(outputs).filePath("clip.mp4.4242@node17.partial");
        QFile stale(partial);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("half a file");
        // The data has to reach the file before its time is set. Otherwise the write would happen
        // on close and make the file new again, and the hour-old row would test nothing.
        QVERIFY(stale.flush());
        QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                  QFileDevice::FileModificationTime));
        stale.close();
        const QString input = clip("lost-node-input", "clip.mkv");
        // Only the first run may encode. The two retries must find its output in the record, or
        // each would add one more numbered copy.
        for (int run = 0; run < 3; ++run) {
            const CliRun done =
                cli({"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json", input});
            QCOMPARE(done.exitCode, 0);
            QCOMPARE(eventsNamed(done.events, run == 0 ? "completed" : "skipped").size(), 1);
        }
        QStringList expected{output};
        // In the fresh row both leftovers are still there after three runs. The names are appended
        // in the order in which the sorted listing returns them.
        if (ageSeconds == 0) {
            expected += QStringList{"clip.mp4", "clip.mp4.4242@node17.partial"};
        }
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name), expected);
    }

    // Two runs on one host name in PID namespaces of their own: the second's leftover clearing must not take
    // the first's live partial file for a dead process's, whatever pid it carries.

    void runsInSeparatePidNamespacesKeepEachOthersWork() {
        // Tries the same options with a harmless command first. The result is also not 0 when
        // unshare is missing or cannot be started, so the test is skipped then as well.
        if (QProcess::execute("unshare", {"--pid", "--fork", "--mount-proc", "true"}) != 0) {
            QSKIP("unshare --pid is not permitted here");
        }
        // 20 s at 25 frames per second are the 500 packets expected at the end, and they keep the
        // first run busy while the second one comes and goes.
        const QString input = fixtures->h264Clip("namespaced.mkv", 20, "640x480");
        const QString outputs = at("namespaces");
        QProcess first;
        first.setProcessEnvironment(cliEnvironment());
        // Isolated, so that the partial file carries a worker's pid, which the other namespace may not have.
        first.start("unshare", {"--pid", "--fork", "--mount-proc", ORVANTA_CLI, "--isolate", "--scene",
                                "fast", "--output-dir", outputs, "--json", input});
        QByteArray seen;
        // Waits until the first run reports progress, so that the second starts while work is
        // under way. The wait returns false on a timeout or when the process ends, which stops the
        // loop and lets the check below print what was seen.
        while (!seen.contains("\"progress\"") && first.waitForReadyRead(60000)) {
            seen += first.readAllStandardOutput();
        }
        QVERIFY2(seen.contains("\"progress\""), seen.constData());
        QProcess second;
        second.setProcessEnvironment(cliEnvironment());
        // This input has the same base name but comes from another folder, so the second run wants
        // the very name that the first is still writing.
        second.start("unshare", {"--pid", "--fork", "--mount-proc", ORVANTA_CLI, "--scene", "fast",
                                 "--output-dir", outputs, "--json", clip("namespaces-in", "namespaced.mkv")});
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(first.state() != QProcess::NotRunning, "the runs must overlap");
        QVERIFY(first.waitForFinished(120000));
        // Adds the rest to what the loop has already read, since the "completed" event comes only
        // after the progress events.
        seen += first.readAllStandardOutput();
        QVERIFY2(first.exitCode() == 0, seen.right(1000).constData());
        // The first run must keep the plain name it started with, complete with all its frames;
        // the second one has to move aside to "namespaced (1).mp4".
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
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 2; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            // Both runs are started before either is waited for. Their different --parallel values
            // make them go through the list at different speeds, so they meet at different items.
            startCli(*runs.back(),
                     QStringList{"--scene", "fast", "--output-dir", outputs, "--skip-existing", "--json",
                                 "--parallel", i == 0 ? "1" : "2"} +
                         inputs,
                     REFCORE_HOME, false);
        }
        // The results of both runs are gathered in one pair of lists, because which run makes
        // which input is a matter of timing.
        QStringList completed;
        QStringList skipped;
        for (auto& run : runs) {
            QVERIFY(run->waitForFinished(120000));
            QCOMPARE(run->exitCode(), 0);
            const QList<QJsonObject> events = jsonLines(QString::fromUtf8(run->readAllStandardOutput()));
            completed += filesOf(eventsNamed(events, "completed"));
            skipped += filesOf(eventsNamed(events, "skipped"));
        }
        completed.sort();
        skipped.sort();
        QStringList all = inputs;
        all.sort();
        // Three inputs in two runs give six results: each input has to appear once as completed
        // and once as skipped. Making one twice would add a duplicate to the first list and leave
        // a gap in the second.
        QCOMPARE(completed, all);
        QCOMPARE(skipped, all);
        // Numbered names are missing here on purpose: a "one (1).mp4" would show that both runs
        // had made the same input.
        QCOMPARE(QDir(outputs).entryList(QDir::Files, QDir::Name),
                 (QStringList{"one.mp4", "three.mp4", "two.mp4"}));
    }

    // Names that are no UTF-8 keep their bytes from the argument to the output, absolute or relative, in
    // process or in a worker; people see them escaped.
};

QTEST_GUILESS_MAIN(SkipTest)
#include "SkipTest.moc"

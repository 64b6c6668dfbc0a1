/*
 * Checks how an item's output names are chosen, claimed on disk and given back, and which remains
 * of earlier runs may be deleted. The helpers build a scene in memory; ItemOutputPlan::make
 * resolves its templates against the input's name, avoids names that exist or are in the reserved
 * set, and claims the rest. A claim is an empty placeholder under the final name plus a partial
 * file whose name carries its owner, and removePlaceholder takes both away. The leftover tests lay
 * out such pairs by hand, under the names of an ended process or another host. The tests share one
 * folder, which cleanup() empties after each of them.
 */
#include "engine/ItemOutputPlan.h"
#include "engine/OutputLeftovers.h"
#include "scene/PartialLock.h"
#include "scene/SceneNodes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using QuorvexPro::NodeInfo;

// An output node whose container is fixed while the extension can differ. With the input Clip.mov,
// "$(OutputFilename)" and the default extension resolve to Clip.mp4.
NodeInfo output(const std::string& fileNameTemplate, const std::string& extension = "mp4") {
    return {SceneNodes::Output,
            {{SceneNodes::Container, "mp4"},
             {SceneNodes::Extension, extension},
             {SceneNodes::FileName, fileNameTemplate}}};
}

// The name "plan" comes back in the expected error texts, so the two have to change together.
std::shared_ptr<QuorvexPro::SceneInfo> scene(std::vector<NodeInfo> nodes) {
    auto s = std::make_shared<QuorvexPro::SceneInfo>();
    s->name = "plan";
    s->nodes = std::move(nodes);
    return s;
}

// Without an owner this is the partial that a plan made by this process puts next to its
// placeholder. The leftover tests pass another owner.
QString partialOf(const QString& path, const OutputFiles::Owner& owner = OutputFiles::currentOwner()) {
    return QString::fromStdString(OutputFiles::partialPath(path.toStdString(), owner).string());
}

// A process of this machine that has ended.
OutputFiles::Owner deadOwner() {
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips the exit handlers and stream buffers inherited from the test process, which
        // would otherwise run or be written twice.
        _exit(0);
    }
    // Until it is waited for, an ended child stays a zombie and its pid still counts as existing.
    waitpid(child, nullptr, 0);
    return {child, OutputFiles::currentOwner().host};
}

// Replaces any content the file had. QVERIFY leaves a failing function by a plain return, so this
// helper has to return void.
void touch(const QString& path, const QByteArray& content = "data") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class OutputPlanTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString in(const QString& name) const { return QDir(dir.path()).filePath(name); }

private slots:
    // Qt Test runs this after every test and every data row. The folder itself is made again
    // because the QTemporaryDir keeps naming the same path for the next test.
    void cleanup() {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }

    void singleOutputGetsAPlaceholder() {
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make(
            "/media/in/Clip.mov", scene({output("$(OutputFilename)")}), dir.path(), reserved);
        // Comparing the text, and not just whether the plan succeeded, prints the reason when it
        // fails.
        QCOMPARE(plan.status.text(), QString());
        QCOMPARE(plan.outputFile, in("Clip.mp4"));
        QCOMPARE(plan.files, QStringList{in("Clip.mp4")});
        QCOMPARE(plan.singleOutputPath, in("Clip.mp4"));
        QCOMPARE(plan.mainOutput(), in("Clip.mp4"));
        QVERIFY(plan.placeholderCreated);
        QVERIFY(QFileInfo(in("Clip.mp4")).isFile());
        QCOMPARE(QFileInfo(in("Clip.mp4")).size(), 0);
        // Reservations are kept in lower case, the folder's part of the path included, so the
        // whole path is lowered here.
        QVERIFY(reserved.contains(in("clip.mp4").toLower()));
        plan.removePlaceholder();
        QVERIFY(!QFile::exists(in("Clip.mp4")));
    }

    void existingFilesAndReservationsAreNumbered() {
        touch(in("Clip.mp4"));
        touch(in("Clip (1).mp4"));
        QSet<QString> reserved;
        const auto first = Orvanta::ItemOutputPlan::make("/a/Clip.mov", scene({output("$(OutputFilename)")}),
                                                         dir.path(), reserved);
        const auto second = Orvanta::ItemOutputPlan::make("/b/Clip.mkv", scene({output("$(OutputFilename)")}),
                                                          dir.path(), reserved);
        // "Clip.mp4" and "Clip (1).mp4" are on disk, so the first plan gets (2). The second input
        // lies elsewhere and has another extension, but resolves to the same name and has to go on
        // to (3).
        QCOMPARE(first.singleOutputPath, in("Clip (2).mp4"));
        QCOMPARE(second.singleOutputPath, in("Clip (3).mp4"));
        // Files that existed before are never touched.
        QFile existing(in("Clip.mp4"));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("data"));
    }

    void reservationIgnoresLetterCase() {
        // Nothing is on disk here, so only the reserved "CLIP.MP4" can push "clip.mp4" on to (1).
        QSet<QString> reserved{Orvanta::ItemOutputPlan::reservationKey(in("CLIP.MP4"))};
        const auto plan = Orvanta::ItemOutputPlan::make("/a/clip.mov", scene({output("$(OutputFilename)")}),
                                                        dir.path(), reserved);
        QCOMPARE(plan.singleOutputPath, in("clip (1).mp4"));
    }

    void severalOutputsAreAllClaimed() {
        // Only the second output's name is taken, yet both outputs must move on together. The
        // proxy's template is built from the main output's name, so with "Clip (1)" it becomes
        // "Clip (1)_proxy.mp4".
        touch(in("Clip_proxy.mp4"));
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make(
            "/a/Clip.mov",
            scene({output("$(OutputFilename)"), output("${OutputFile.Path}/${OutputFile.Name}_proxy.mp4")}),
            dir.path(), reserved);
        QCOMPARE(plan.status.text(), QString());
        QCOMPARE(plan.files, (QStringList{in("Clip (1).mp4"), in("Clip (1)_proxy.mp4")}));
        // Filled only when the scene has a single output; mainOutput() gives the first one in
        // either case.
        QVERIFY(plan.singleOutputPath.isEmpty());
        QCOMPARE(plan.mainOutput(), in("Clip (1).mp4"));
        // Each name is held by an empty placeholder and the partial file that says whose it is; the name
        // "Clip.mp4" that was claimed before the proxy's turned out taken was given back.
        QVERIFY(plan.placeholderCreated);
        QCOMPARE(plan.claims.size(), 2);
        for (const QString& file : plan.files) {
            QCOMPARE(QFileInfo(file).size(), 0);
            QVERIFY(QFileInfo::exists(partialOf(file)));
        }
        QVERIFY(!QFile::exists(in("Clip.mp4")));
        QVERIFY(!QFile::exists(partialOf(in("Clip.mp4"))));
        plan.removePlaceholder();
        // What is left is the file that was there before the plan, so both placeholders and both
        // partials are gone.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Clip_proxy.mp4"});
    }

    // Liveness is the lock on a partial, not its pid: a partial named after this very process but held by
    // nobody is a leftover, one named after an ended process but held is not.
    void leftoversAreTheUnlockedPartialsAndNothingElse() {
        const auto dead = deadOwner();
        const auto self = OutputFiles::currentOwner();
        // The same pid on another host. The partials of other machines are told apart by their
        // age: the fresh one has to stay, the one an hour old has to go.
        const OutputFiles::Owner remote{dead.pid, dead.host + "-other"};
        touch(in("waiting.mp4"), "");
        touch(partialOf(in("waiting.mp4"), dead), ""); // a placeholder that never started
        touch(in("halfway.mkv"), "");
        touch(partialOf(in("halfway.mkv"), dead), "half a file"); // killed while writing
        touch(in("finished.mp4"), "complete");
        touch(partialOf(in("finished.mp4"), dead), ""); // a placeholder whose name holds data now
        touch(in("same pid.mp4"), "");
        touch(partialOf(in("same pid.mp4"), self), ""); // this pid, but in another namespace: held by nobody
        touch(in("running.mp4"), "");
        OutputFiles::Identity identity;
        OutputFiles::PartialLock running;
        // create() gives something that tests false on success. The lock lasts as long as the
        // object running, which therefore has to outlive the clearing below.
        QVERIFY(!running.create(partialOf(in("running.mp4"), dead).toStdString(), identity));
        touch(in("remote.mp4"), "");
        touch(partialOf(in("remote.mp4"), remote), ""); // another machine's, written a moment ago
        touch(in("lost node.mp4"), "");
        touch(partialOf(in("lost node.mp4"), {dead.pid + 1, remote.host}), "");
        // The file has to be open for setFileTime to work. Moving its time back by 3600 seconds is
        // all that sets this partial apart from the remote one above.
        QFile lost(partialOf(in("lost node.mp4"), {dead.pid + 1, remote.host}));
        QVERIFY(lost.open(QIODevice::ReadWrite));
        QVERIFY(
            lost.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        lost.close();
        // Neither of these two may be touched: an empty file without a partial next to it is no
        // placeholder, and "users.partial" names no owner.
        touch(in("users empty file.mp4"), "");
        touch(in("users.partial"), "theirs");
        const QStringList removed = Orvanta::clearOutputLeftovers(dir.path());
        // Compared as sets, because the order of removal is no part of the promise. For
        // finished.mp4 only the partial is listed, since the file itself holds data.
        QCOMPARE(QSet<QString>(removed.begin(), removed.end()),
                 (QSet<QString>{in("waiting.mp4"), partialOf(in("waiting.mp4"), dead), in("halfway.mkv"),
                                partialOf(in("halfway.mkv"), dead), partialOf(in("finished.mp4"), dead),
                                in("same pid.mp4"), partialOf(in("same pid.mp4"), self), in("lost node.mp4"),
                                partialOf(in("lost node.mp4"), {dead.pid + 1, remote.host})}));
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        // Both lists are sorted by the same rule, as entryList() may order names differently from
        // QStringList::sort().
        left.sort();
        QStringList expected{"finished.mp4", QFileInfo(partialOf(in("remote.mp4"), remote)).fileName(),
                             "remote.mp4",   QFileInfo(partialOf(in("running.mp4"), dead)).fileName(),
                             "running.mp4",  "users empty file.mp4",
                             "users.partial"};
        expected.sort();
        QCOMPARE(left, expected);
        QFile finished(in("finished.mp4"));
        QVERIFY(finished.open(QIODevice::ReadOnly));
        QCOMPARE(finished.readAll(), QByteArray("complete"));
    }

    // The plan does the clearing here, with no call to clearOutputLeftovers() in the test. If the
    // remains were taken for a claim, the name would be "Clip (1).mp4".
    void aPlanClearsTheLeftoversThatHoldItsName() {
        touch(in("Clip.mp4"), "");
        touch(partialOf(in("Clip.mp4"), deadOwner()), "");
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make("/a/Clip.mov", scene({output("$(OutputFilename)")}),
                                                        dir.path(), reserved);
        QCOMPARE(plan.singleOutputPath, in("Clip.mp4"));
    }

    void aDanglingLinkIsATakenName() {
        // The first argument is the target, which doesn't exist. QFile::exists() follows links and
        // would call this name free, so the link itself has to be noticed.
        QVERIFY(QFile::link(in("elsewhere.mp4"), in("Clip.mp4")));
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make("/a/Clip.mov", scene({output("$(OutputFilename)")}),
                                                        dir.path(), reserved);
        QCOMPARE(plan.singleOutputPath, in("Clip (1).mp4"));
        // Opening "Clip.mp4" for writing would have created the file behind the link.
        QVERIFY(!QFile::exists(in("elsewhere.mp4")));
        QVERIFY(QFileInfo(in("Clip.mp4")).isSymLink());
    }

    void subfoldersOfTheOutputFolderAreMade() {
        QSet<QString> reserved;
        // A relative template starts at the output folder, and its missing folders are made on the
        // way to the claim.
        const auto plan = Orvanta::ItemOutputPlan::make(
            "/a/Clip.mov", scene({output("proxies/small/${OutputFile.Name}.mp4")}), dir.path(), reserved);
        QCOMPARE(plan.status.text(), QString());
        QCOMPARE(plan.singleOutputPath, in("proxies/small/Clip.mp4"));
        QVERIFY(QFileInfo(in("proxies/small/Clip.mp4")).isFile());
    }

    // A subfolder that another user made a link (a shared sticky folder): no file is created or cleared
    // through it, and the error names it.
    void aLinkedSubfolderIsRefused_data() {
        QTest::addColumn<QString>("linked");
        QTest::addColumn<QString>("fileNameTemplate");
        QTest::newRow("first level") << "proxies"
                                     << "${OutputFile.Path}/proxies/${OutputFile.Name}_p.mp4";
        QTest::newRow("deeper level") << "proxies/small"
                                      << "proxies/small/deep/${OutputFile.Name}_p.mp4";
    }

    void aLinkedSubfolderIsRefused() {
        QFETCH(QString, linked);
        QFETCH(QString, fileNameTemplate);
        QTemporaryDir elsewhere;
        // Bait behind the link: an empty file with an ended process's partial, just what clearing
        // would remove if it went through the link.
        touch(QDir(elsewhere.path()).filePath("Clip_p.mp4"), "");
        touch(partialOf(QDir(elsewhere.path()).filePath("Clip_p.mp4"), deadOwner()), "");
        // Makes the real folders above the link, so for "proxies/small" only the last part is a
        // link.
        QDir().mkpath(QFileInfo(in(linked)).path());
        QVERIFY(QFile::link(elsewhere.path(), in(linked)));
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make(
            "/a/Clip.mov", scene({output("$(OutputFilename)"), output(fileNameTemplate.toStdString())}),
            dir.path(), reserved);
        QCOMPARE(plan.status.text(),
                 QString("The folder \"%1\" in the output folder is a symbolic link; outputs are "
                         "never written through a link")
                     .arg(in(linked)));
        // Still exactly the two files laid out above: nothing cleared, nothing added, hidden files
        // counted too.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // The first output's name was free, but when the second is refused the plan as a whole
        // must leave nothing behind.
        QVERIFY(!QFile::exists(in("Clip.mp4")));
    }

    void aReplacedPlaceholderIsSeenAndKept() {
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make("/a/Clip.mov", scene({output("$(OutputFilename)")}),
                                                        dir.path(), reserved);
        QCOMPARE(plan.checkClaims().text(), QString());
        // Moving the placeholder away and writing a new file puts a different file under the
        // claimed name, as another program might do.
        QVERIFY(QFile::rename(in("Clip.mp4"), in("moved.mp4")));
        touch(in("Clip.mp4"), "theirs");
        QCOMPARE(plan.checkClaims().text(),
                 QString("The output file \"%1\" exists already").arg(in("Clip.mp4")));
        // Must delete only what the plan made: the other file under its name stays, while the
        // plan's own partial goes.
        plan.removePlaceholder();
        QFile file(in("Clip.mp4"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("theirs"));
        QVERIFY(!QFile::exists(partialOf(in("Clip.mp4"))));
    }

    void scriptedOutputsAreCountedNotChecked() {
        // The name comes from a script, so the plan can't list it and only counts it. The scene
        // still has two outputs, which is why singleOutputPath stays empty below.
        NodeInfo scripted{SceneNodes::Output,
                          {{SceneNodes::Container, "mp4"}, {SceneNodes::FileNameScript, "x"}}};
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make(
            "/a/Clip.mov", scene({output("$(OutputFilename)"), scripted}), dir.path(), reserved);
        QCOMPARE(plan.scriptedOutputs, 1);
        QCOMPARE(plan.files, QStringList{in("Clip.mp4")});
        QVERIFY(plan.singleOutputPath.isEmpty());
    }

    // The markers are filled in by errors(): %1 is the path of Clip.mp4, %2 the output folder
    // inside a template, %3 the same folder inside an error.
    void errors_data() {
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QString>("error");
        // The templates differ, but both resolve to Clip.mp4 in the output folder.
        QTest::newRow("two outputs, one file")
            << QStringList{"$(OutputFilename)", "${OutputFile.Path}/${OutputFile.Name}.mp4"}
            << "Two outputs of the scene write the same file \"%1\"";
        // This template has no part that changes with the number, so every attempt gives taken.mp4
        // again.
        QTest::newRow("a file that always exists")
            << QStringList{"%2/taken.mp4"} << "Cannot find output file names that don't exist yet";
        QTest::newRow("unknown placeholder")
            << QStringList{"${OutputFile.Size}"}
            << "The file name template \"${OutputFile.Size}\" of scene \"plan\" cannot be resolved";
        QTest::newRow("no output") << QStringList{} << "Scene \"plan\" has no output";
        QTest::newRow("up and out")
            << QStringList{"../${OutputFile.Name}.mp4"}
            << "The file name template \"../${OutputFile.Name}.mp4\" of scene \"plan\" writes "
               "outside the output folder \"%3\"";
        QTest::newRow("a partial file's name")
            << QStringList{"${OutputFile.Path}/${OutputFile.Name}.mp4.4242@node17.partial"}
            << "The output file \"%3/Clip.mp4.4242@node17.partial\" of scene \"plan\" ends in \".partial\", "
               "which marks unfinished files; choose another extension or file name";
        // Absolute templates are not refused as such: the rows with ${OutputFile.Path} resolve to
        // one as well. What counts is that the result lies inside the output folder.
        QTest::newRow("absolute elsewhere")
            << QStringList{"/etc/cfr.mp4"}
            << "The file name template \"/etc/cfr.mp4\" of scene \"plan\" writes "
               "outside the output folder \"%3\"";
    }

    void errors() {
        QFETCH(QStringList, templates);
        QFETCH(QString, error);
        touch(in("taken.mp4"));
        std::vector<NodeInfo> nodes;
        for (const QString& t : templates) {
            // replace() changes the string it is called on, so it works on a copy of the row's
            // const template.
            nodes.push_back(output(QString(t).replace("%2", dir.path()).toStdString()));
        }
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make("/a/Clip.mov", scene(nodes), dir.path(), reserved);
        QCOMPARE(plan.status.text(), QString(error)
                                         .replace("%1", QDir::toNativeSeparators(in("Clip.mp4")))
                                         .replace("%3", QDir::toNativeSeparators(dir.path())));
        // A failed plan leaves no reservation and no file, so a later plan can still get the name.
        // The file taken.mp4, made for every row, must be all that the folder holds.
        QVERIFY(reserved.isEmpty());
        QVERIFY(!QFile::exists(in("Clip.mp4")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"taken.mp4"});
    }

    void anExtensionThatNamesAFolderIsRefused() {
        QSet<QString> reserved;
        // The template is harmless here and the path is in the extension. Put after "Clip.", it
        // would lead out of the output folder, so it is refused with an error of its own.
        const auto plan = Orvanta::ItemOutputPlan::make(
            "/a/Clip.mov", scene({output("$(OutputFilename)", "x/../../../etc/cfr.mp4")}), dir.path(),
            reserved);
        QCOMPARE(
            plan.status.text(),
            QString("The extension \"x/../../../etc/cfr.mp4\" of scene \"plan\" must not name a folder"));
    }
};

QTEST_GUILESS_MAIN(OutputPlanTest)
#include "OutputPlanTest.moc"

#include "engine/ItemOutputPlan.h"
#include "scene/SceneNodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

using QuorvexPro::NodeInfo;

NodeInfo output(const std::string& fileNameTemplate, const std::string& extension = "mp4") {
    return {SceneNodes::Output,
            {{SceneNodes::Container, "mp4"}, {SceneNodes::Extension, extension}, {SceneNodes::FileName, fileNameTemplate}}};
}

std::shared_ptr<QuorvexPro::SceneInfo> scene(std::vector<NodeInfo> nodes) {
    auto s = std::make_shared<QuorvexPro::SceneInfo>();
    s->name = "plan";
    s->nodes = std::move(nodes);
    return s;
}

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
    void cleanup() {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }

    void singleOutputGetsAPlaceholder() {
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make("/media/in/Clip.mov", scene({output("$(OutputFilename)")}),
                                                        dir.path(), reserved);
        QCOMPARE(plan.errorText, QString());
        QCOMPARE(plan.outputFile, in("Clip.mp4"));
        QCOMPARE(plan.files, QStringList{in("Clip.mp4")});
        QCOMPARE(plan.singleOutputPath, in("Clip.mp4"));
        QCOMPARE(plan.mainOutput(), in("Clip.mp4"));
        QVERIFY(plan.placeholderCreated);
        QVERIFY(QFileInfo(in("Clip.mp4")).isFile());
        QCOMPARE(QFileInfo(in("Clip.mp4")).size(), 0);
        QVERIFY(reserved.contains(in("clip.mp4").toLower()));
        plan.removePlaceholder();
        QVERIFY(!QFile::exists(in("Clip.mp4")));
    }

    void existingFilesAndReservationsAreNumbered() {
        touch(in("Clip.mp4"));
        touch(in("Clip (1).mp4"));
        QSet<QString> reserved;
        const auto first = Orvanta::ItemOutputPlan::make("/a/Clip.mov", scene({output("$(OutputFilename)")}), dir.path(), reserved);
        const auto second = Orvanta::ItemOutputPlan::make("/b/Clip.mkv", scene({output("$(OutputFilename)")}), dir.path(), reserved);
        QCOMPARE(first.singleOutputPath, in("Clip (2).mp4"));
        QCOMPARE(second.singleOutputPath, in("Clip (3).mp4"));
        // Files that existed before are never touched.
        QFile existing(in("Clip.mp4"));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("data"));
    }

    void reservationIgnoresLetterCase() {
        QSet<QString> reserved{Orvanta::ItemOutputPlan::reservationKey(in("CLIP.MP4"))};
        const auto plan = Orvanta::ItemOutputPlan::make("/a/clip.mov", scene({output("$(OutputFilename)")}), dir.path(), reserved);
        QCOMPARE(plan.singleOutputPath, in("clip (1).mp4"));
    }

    void severalOutputsAreAllReservedAndNoneIsCreated() {
        touch(in("Clip_proxy.mp4"));
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make(
            "/a/Clip.mov",
            scene({output("$(OutputFilename)"), output("${OutputFile.Path}/${OutputFile.Name}_proxy.mp4")}), dir.path(),
            reserved);
        QCOMPARE(plan.errorText, QString());
        QCOMPARE(plan.files, (QStringList{in("Clip (1).mp4"), in("Clip (1)_proxy.mp4")}));
        QVERIFY(plan.singleOutputPath.isEmpty());
        QCOMPARE(plan.mainOutput(), in("Clip (1).mp4"));
        QVERIFY(!plan.placeholderCreated);
        QVERIFY(!QFile::exists(in("Clip (1).mp4")));
    }

    void scriptedOutputsAreCountedNotChecked() {
        NodeInfo scripted{SceneNodes::Output, {{SceneNodes::Container, "mp4"}, {SceneNodes::FileNameScript, "x"}}};
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make("/a/Clip.mov", scene({output("$(OutputFilename)"), scripted}),
                                                        dir.path(), reserved);
        QCOMPARE(plan.scriptedOutputs, 1);
        QCOMPARE(plan.files, QStringList{in("Clip.mp4")});
        QVERIFY(plan.singleOutputPath.isEmpty());
    }

    void errors_data() {
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QString>("error");
        QTest::newRow("two outputs, one file")
            << QStringList{"$(OutputFilename)", "${OutputFile.Path}/${OutputFile.Name}.mp4"}
            << "Two outputs of the scene write the same file \"%1\"";
        QTest::newRow("a file that always exists") << QStringList{"%2/taken.mp4"}
                                                   << "Cannot find output file names that don't exist yet";
        QTest::newRow("unknown placeholder") << QStringList{"${OutputFile.Size}"}
                                             << "The file name template \"${OutputFile.Size}\" of scene \"plan\" cannot be resolved";
        QTest::newRow("no output") << QStringList{} << "Scene \"plan\" has no output";
    }

    void errors() {
        QFETCH(QStringList, templates);
        QFETCH(QString, error);
        touch(in("taken.mp4"));
        std::vector<NodeInfo> nodes;
        for (const QString& t : templates) {
            nodes.push_back(output(QString(t).replace("%2", dir.path()).toStdString()));
        }
        QSet<QString> reserved;
        const auto plan = Orvanta::ItemOutputPlan::make("/a/Clip.mov", scene(nodes), dir.path(), reserved);
        QCOMPARE(plan.errorText, QString(error).replace("%1", QDir::toNativeSeparators(in("Clip.mp4"))));
        QVERIFY(reserved.isEmpty());
        QVERIFY(!QFile::exists(in("Clip.mp4")));
    }
};

QTEST_GUILESS_MAIN(OutputPlanTest)
#include "OutputPlanTest.moc"

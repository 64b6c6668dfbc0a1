// The scene catalogue against the reference core's real scene store and a scene file in a temporary folder,
// rewritten as an editor would while the catalogue watches it.
#include "SceneFileFixture.h"

#include "access/CoreLoader.h"
#include "app/SceneCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Orvanta::SceneCatalogue;

namespace {

QStringList listed(const SceneCatalogue& catalogue) {
    return sceneNames(catalogue.scenes());
}

} // namespace

class SceneCatalogueTest : public QObject {
    Q_OBJECT

    SceneFileFixture sceneFile;
    std::shared_ptr<QuorvexPro::IClient> core;

    QString path() const { return sceneFile.path(); }
    void rewrite(const QStringList& names) { QVERIFY(sceneFile.rewrite(names)); }

    // Through a temporary file renamed over the old one, as editors save: the watcher loses the file.
    void replace(const QStringList& names) {
        QSaveFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sceneFileText(names));
        QVERIFY(file.commit());
    }

private slots:
    void initTestCase() {
        QVERIFY(sceneFile.start(REFCORE_HOME));
        core = sceneFile.core;
    }

    void init() { rewrite({"Alpha", "Beta"}); }

    void aBurstOfRewritesLoadsOnceAfterTheLast() {
        SceneCatalogue catalogue(core);
        QCOMPARE(QFileInfo(catalogue.sceneFile()).absoluteFilePath(), QFileInfo(path()).absoluteFilePath());
        QVERIFY(catalogue.scenes().empty());
        catalogue.reload();
        QCOMPARE(listed(catalogue), (QStringList{"Alpha", "Beta"}));
        QSignalSpy loaded(&catalogue, &SceneCatalogue::scenesLoaded);
        for (const char* last : {"One", "Two", "Three"}) {
            rewrite({"Alpha", last});
            QTest::qWait(SceneCatalogue::DebounceMs / 5);
        }
        QCOMPARE(loaded.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
        QCOMPARE(listed(catalogue), (QStringList{"Alpha", "Three"}));
        // Nothing more follows once the burst has settled.
        QTest::qWait(SceneCatalogue::DebounceMs + 200);
        QCOMPARE(loaded.size(), 1);
    }

    void aReplacedFileIsStillWatched() {
        SceneCatalogue catalogue(core);
        catalogue.reload();
        QSignalSpy loaded(&catalogue, &SceneCatalogue::scenesLoaded);
        replace({"Gamma"});
        QTRY_COMPARE_WITH_TIMEOUT(listed(catalogue), QStringList{"Gamma"}, 5000);
        // The new file, taken up again, reports a later in-place write too.
        const int before = int(loaded.size());
        rewrite({"Delta", "Gamma"});
        QTRY_VERIFY_WITH_TIMEOUT(loaded.size() > before, 5000);
        QCOMPARE(listed(catalogue), (QStringList{"Delta", "Gamma"}));
    }

    void aRemovedFileClearsTheListAndItsReturnLoadsIt() {
        SceneCatalogue catalogue(core);
        catalogue.reload();
        QSignalSpy loaded(&catalogue, &SceneCatalogue::scenesLoaded);
        QSignalSpy cleared(&catalogue, &SceneCatalogue::scenesCleared);
        QVERIFY(QFile::remove(path()));
        QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 1, 5000);
        QVERIFY(catalogue.scenes().empty());
        QCOMPARE(loaded.size(), 0);
        // Gone twice is announced once.
        catalogue.reload();
        QCOMPARE(cleared.size(), 1);
        rewrite({"Back"});
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
        QCOMPARE(listed(catalogue), QStringList{"Back"});
        QCOMPARE(cleared.size(), 1);
    }
};

QTEST_MAIN(SceneCatalogueTest)
#include "SceneCatalogueTest.moc"

// The one list of media file names that the window's dialogs and folder walks use.
#include "engine/MediaFiles.h"

#include <QTest>

class MediaFilesTest : public QObject {
    Q_OBJECT

private slots:
    void namesAreKnownByTheirExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("media");
        QTest::newRow("mp4") << "a.mp4" << true;
        QTest::newRow("upper case mov") << "B.MOV" << true;
        QTest::newRow("wav") << "take 1.wav" << true;
        QTest::newRow("flac") << "x.flac" << true;
        QTest::newRow("mp3") << "x.mp3" << true;
        QTest::newRow("opus") << "x.opus" << true;
        QTest::newRow("aiff") << "x.AIFF" << true;
        QTest::newRow("w64") << "x.w64" << true;
        QTest::newRow("caf") << "x.caf" << true;
        QTest::newRow("m4a") << "/deep/path/x.m4a" << true;
        QTest::newRow("text") << "notes.txt" << false;
        QTest::newRow("media name inside") << "clip.wav.txt" << false;
        QTest::newRow("no extension") << "wav" << false;
        QTest::newRow("sidecar") << "a.xml" << false;
    }
    void namesAreKnownByTheirExtension() {
        QFETCH(QString, name);
        QTEST(Orvanta::MediaFiles::isMediaName(name), "media");
    }

    void theDialogFilterOffersEveryExtension() {
        const QString filter = Orvanta::MediaFiles::dialogFilter();
        const QString media = filter.section(";;", 0, 0);
        for (const QString& pattern : Orvanta::MediaFiles::namePatterns()) {
            QVERIFY2(media.contains(" " + pattern + " ") || media.contains("(" + pattern + " ") ||
                         media.contains(" " + pattern + ")"),
                     qPrintable(pattern));
        }
        QVERIFY(filter.section(";;", 1, 1).startsWith("Audio Files (*.wav "));
        QVERIFY(filter.endsWith(";;All Files (*)"));
    }
};

QTEST_GUILESS_MAIN(MediaFilesTest)
#include "MediaFilesTest.moc"

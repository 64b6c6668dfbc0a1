// The one list of media file names that the window's dialogs and folder walks use.
#include "engine/MediaFiles.h"
#include "engine/NativeFileName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

class MediaFilesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row is a bare string and no such file exists, so the answer can come from the name
    // alone.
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
        // Only the last extension counts, so the ".wav" in the middle must not make this a media
        // file.
        QTest::newRow("media name inside") << "clip.wav.txt" << false;
        // Without a dot, "wav" is a base name and not an extension.
        QTest::newRow("no extension") << "wav" << false;
        QTest::newRow("sidecar") << "a.xml" << false;
    }
    void namesAreKnownByTheirExtension() {
        QFETCH(QString, name);
        QTEST(Orvanta::MediaFiles::isMediaName(name), "media");
    }

    void theDialogFilterOffersEveryExtension() {
        const QString filter = Orvanta::MediaFiles::dialogFilter();
        // Qt separates the entries of a dialog filter by ";;"; the first one is the entry for all
        // media.
        const QString media = filter.section(";;", 0, 0);
        for (const QString& pattern : Orvanta::MediaFiles::namePatterns()) {
            // The pattern has to stand as a whole word: in the middle, first after the bracket or
            // last before it. A plain contains() would accept "*.mp4" on the strength of a longer
            // pattern such as "*.mp4x".
            QVERIFY2(media.contains(" " + pattern + " ") || media.contains("(" + pattern + " ") ||
                         media.contains(" " + pattern + ")"),
                     qPrintable(pattern));
        }
        QVERIFY(filter.section(";;", 1, 1).startsWith("Audio Files (*.wav "));
        QVERIFY(filter.endsWith(";;All Files (*)"));
    }

    // One walk for the window and the command line: name order without regard to case, by bytes, through no
    // link to a folder; the other files are counted, and folders without media are named.
    void foldersAreReplacedByTheirMediaFiles_data() {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<int>("otherFiles");
        // The others are notes.txt and deep/x.xml. Without recursion only notes.txt is met, which
        // gives 1.
        QTest::newRow("recursive") << true << QByteArrayList{"A.mkv", "b.MP4", "caf\xe9.wav", "deep/c.mov"}
                                   << 2;
        QTest::newRow("not recursive") << false << QByteArrayList{"A.mkv", "b.MP4", "caf\xe9.wav"} << 1;
    }
    void foldersAreReplacedByTheirMediaFiles() {
        QFETCH(bool, recursive);
        QFETCH(QByteArrayList, names);
        QFETCH(int, otherFiles);
        QTemporaryDir work;
        const std::filesystem::path root = work.path().toStdString();
        std::filesystem::create_directories(root / "media/deep");
        std::filesystem::create_directories(root / "elsewhere");
        std::filesystem::create_directories(root / "empty");
        // b.MP4 is made before A.mkv, so creation order would not pass for name order. The byte
        // \xe9 alone is not valid UTF-8, which makes that name one a plain conversion to QString
        // could lose.
        for (const char* name : {"media/b.MP4", "media/A.mkv", "media/caf\xe9.wav", "media/deep/c.mov",
                                 "media/notes.txt", "media/deep/x.xml", "elsewhere/linked.mkv"}) {
            std::ofstream(root / name) << "x";
        }
        // If the walk followed this link, linked.mkv would turn up in the files; no row expects
        // it.
        std::filesystem::create_directory_symlink(root / "elsewhere", root / "media/link");
        const QString media = QDir(work.path()).filePath("media");
        const QString empty = QDir(work.path()).filePath("empty");
        // "first.mkv" and "last" are not folders, and they don't exist either. They must come
        // through as given, with the media files put in at the place of their folder.
        const auto expanded =
            Orvanta::MediaFiles::expandFolders({"first.mkv", media, empty, "last"}, recursive);
        QStringList expected{"first.mkv"};
        for (const QByteArray& name : names) {
            // The path is joined as bytes and converted only then, so that the expected name
            // stands for the same bytes as the file on disk.
            expected.append(Orvanta::fileNameFromNative(QFile::encodeName(media) + "/" + name));
        }
        expected.append("last");
        QCOMPARE(expanded.files, expected);
        // Only the folders passed in count, media and empty; the subfolder deep adds nothing, even
        // when it is walked.
        QCOMPARE(expanded.folders, 2);
        QCOMPARE(expanded.otherFiles, otherFiles);
        QCOMPARE(expanded.emptyFolders, QStringList{empty});
        // remove_all works with the raw bytes of the names, and it removes the link itself, not
        // the folder behind it.
        std::filesystem::remove_all(root / "media");
    }
};

QTEST_GUILESS_MAIN(MediaFilesTest)
#include "MediaFilesTest.moc"

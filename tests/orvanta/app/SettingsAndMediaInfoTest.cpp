// The settings dialog against the real store, and the media info report over generated files.
#include "engine/Fixtures.h"

#include "app/MediaInfo.h"
#include "app/SettingsDialog.h"
#include "engine/BatchProcessor.h"
#include "engine/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

extern "C" {
#include <libavutil/display.h>
}

// Drives the settings dialog by its widgets and checks what reaches the stored settings, then
// probes generated media files and checks the text of the report. Both halves share one temporary
// folder, which holds the configuration, the generated media and the folders typed into the
// dialog. The configuration is redirected there before the first test, and the store is emptied
// before each test function and data row, so no result depends on an earlier one. Message boxes
// block their caller, so timers started beforehand answer them from inside the box's event loop.
class SettingsAndMediaInfoTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Made in initTestCase, once its folder exists. Declared after the temporary folder, so it is
    // destroyed before the folder is removed.
    std::unique_ptr<Fixtures> fixtures;

    // Clicks a standard button as a user would. The click runs the connected slots before it
    // returns, so the dialog's result and the store can be checked right after; a message box
    // opened by such a slot keeps this call waiting until it is answered.
    static void press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
        dialog.findChild<QDialogButtonBox*>()->button(which)->click();
    }

private slots:
    void initTestCase() {
        // Must come before the first QSettings object, because Qt works out its configuration
        // paths once and keeps them. Set later, the clear() in init would empty the user's own
        // settings.
        qputenv("XDG_CONFIG_HOME", QDir(work.path()).filePath("config").toUtf8());
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
    }

    // Qt Test calls this before every test function and every data row, so each starts with no
    // stored keys and sees the defaults.
    void init() { Orvanta::Settings::store().clear(); }

    void defaults() {
        Orvanta::SettingsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Settings"));
        // With nothing stored, the field shows the platform's movies folder.
        QCOMPARE(dialog.directoryEdit()->text(),
                 QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
        QVERIFY(!dialog.directoryEdit()->isReadOnly());
        QCOMPARE(dialog.modeBox()->currentText(), QString("Sequential (one at a time)"));
        QCOMPARE(dialog.threadsBox()->value(), 2);
        // The thread count is shown but cannot be changed, since the default mode is sequential.
        QVERIFY(!dialog.threadsBox()->isEnabled());
        QVERIFY(!dialog.skipBox()->isChecked());
        QCOMPARE(dialog.threadsBox()->toolTip(),
                 QString("Number of items to process simultaneously in parallel mode"));
    }

    void spinBoxFollowsTheModeAndOkWrites() {
        Orvanta::SettingsDialog dialog;
        // Index 1 is the parallel mode and index 0 the sequential one; the index is also the
        // number stored as processingMode.
        dialog.modeBox()->setCurrentIndex(1);
        QVERIFY(dialog.threadsBox()->isEnabled());
        dialog.threadsBox()->setValue(40); // clamped by the range
        QCOMPARE(dialog.threadsBox()->value(), 16);
        dialog.modeBox()->setCurrentIndex(0);
        QVERIFY(!dialog.threadsBox()->isEnabled());
        // An empty folder is accepted without a question. The default movies folder may be missing
        // on the machine, and OK would then wait in a message box that nobody answers here.
        dialog.directoryEdit()->setText(QString());
        dialog.skipBox()->setChecked(true);
        press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(Orvanta::Settings::skipCompleted());
        // A newly built dialog takes its state from the store, not from the first dialog.
        QVERIFY(Orvanta::SettingsDialog().skipBox()->isChecked());
        QCOMPARE(Orvanta::Settings::processingMode(), 0);
        // The count is written although the mode is sequential and its box disabled, so it is
        // still there when the user returns to parallel mode.
        QCOMPARE(Orvanta::Settings::parallelThreadCount(), 16);
        // The empty folder is stored as such and is not replaced by the default on reading.
        QCOMPARE(Orvanta::Settings::outputDirectory(), QString());
        // Read back from the file, as the next start would.
        QSettings reread("QuorvexPro", "Orvanta");
        QCOMPARE(reread.value("parallelThreadCount").toInt(), 16);
    }

    // A typed or pasted folder is checked on OK: a relative one is refused, a missing one created when the
    // user agrees; the dialog stays open otherwise and nothing is written.
    void typedDirectoryIsCheckedOnOk_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("boxTitle");
        // No box may appear for a folder that exists, so the answer is unused and the expected
        // title is empty.
        QTest::newRow("existing") << work.path() << QMessageBox::NoButton << true << QString();
        QTest::newRow("relative") << "movies/out" << QMessageBox::Ok << false << "Invalid Output Directory";
        QTest::newRow("missing, created") << QDir(work.path()).filePath("new/out") << QMessageBox::Yes << true
                                          << "Create Output Directory?";
        // Uses another folder than the row above, which leaves its own behind in the shared
        // temporary folder.
        QTest::newRow("missing, not created") << QDir(work.path()).filePath("other/out") << QMessageBox::No
                                              << false << "Create Output Directory?";
    }
    void typedDirectoryIsCheckedOnOk() {
        QFETCH(QString, typed);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, accepted);
        Orvanta::SettingsDialog dialog;
        // Shown because the check below tells acceptance by visibility; a dialog never shown would
        // look accepted in every row.
        dialog.show();
        // The blanks around the path have to be trimmed: the stored value is compared with the
        // path without them.
        dialog.directoryEdit()->setText("  " + typed + " ");
        QString title;
        QTimer answering;
        // The press below does not return while a box is open, so the answer has to come from a
        // timer running in the box's event loop. It repeats until a visible box is found, and
        // records the title before the click closes it.
        connect(&answering, &QTimer::timeout, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    title = box->windowTitle();
                    box->button(answer)->click();
                }
            }
        });
        answering.start(10);
        press(dialog, QDialogButtonBox::Ok);
        // Compares with the boxTitle column of the current row; the title is still empty when no
        // box came up.
        QTEST(title, "boxTitle");
        QCOMPARE(dialog.isVisible(), !accepted);
        // The key is missing before each row, so its presence alone shows that OK wrote the
        // folder.
        QCOMPARE(Orvanta::Settings::store().contains("outputDirectory"), accepted);
        if (accepted) {
            QCOMPARE(Orvanta::Settings::outputDirectory(), QDir::cleanPath(typed));
            QVERIFY(QFileInfo(typed).isDir());
        } else {
            // A refused absolute folder must not have been created. A relative path would be
            // looked up from the directory the test runs in, where it may exist by chance, so it
            // passes either way.
            QVERIFY(!QFileInfo::exists(typed) || QDir::isRelativePath(typed));
        }
    }

    void cancelWritesNothing() {
        Orvanta::SettingsDialog dialog;
        dialog.modeBox()->setCurrentIndex(1);
        dialog.threadsBox()->setValue(7);
        dialog.skipBox()->setChecked(true);
        press(dialog, QDialogButtonBox::Cancel);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Looks for the key itself, since reading the mode would give the default whether or not
        // it had been written.
        QVERIFY(!Orvanta::Settings::store().contains("processingMode"));
        // The 7 set in the dialog is dropped and the default of 2 is read.
        QCOMPARE(Orvanta::Settings::parallelThreadCount(), 2);
        QVERIFY(!Orvanta::Settings::skipCompleted());
    }

    // "Run each item in its own process": off by default, beside the skip option, written on OK only, read
    // back by the next dialog and by the options of a batch the window starts.
    void theIsolateOptionReachesTheBatchOptions() {
        QVERIFY(!Orvanta::BatchOptions::fromSettings().isolated);
        Orvanta::SettingsDialog dialog;
        QCheckBox* box = dialog.isolateBox();
        QCOMPARE(box->text(), QString("Run each item in its own &process"));
        // Sharing a parent widget with the skip box is what shows that the two options stand
        // together.
        QCOMPARE(box->parentWidget(), dialog.skipBox()->parentWidget());
        QVERIFY(!box->isChecked());
        // Left empty so that OK raises no question about a missing folder.
        dialog.directoryEdit()->setText(QString());
        box->setChecked(true);
        press(dialog, QDialogButtonBox::Ok);
        QVERIFY(Orvanta::Settings::isolateItems());
        QCOMPARE(QSettings("QuorvexPro", "Orvanta").value("isolateItems").toBool(), true);
        QVERIFY(Orvanta::BatchOptions::fromSettings().isolated);
        // Turning one option on must not switch the other.
        QVERIFY(!Orvanta::BatchOptions::fromSettings().skipCompleted);

        // The stored value is on by now, so unchecking the box and cancelling has to leave it on.
        Orvanta::SettingsDialog cancelled;
        QVERIFY(cancelled.isolateBox()->isChecked());
        cancelled.isolateBox()->setChecked(false);
        press(cancelled, QDialogButtonBox::Cancel);
        QVERIFY(Orvanta::BatchOptions::fromSettings().isolated);

        // The same change confirmed with OK turns it off, which shows that false is written too
        // and not just true.
        Orvanta::SettingsDialog cleared;
        cleared.directoryEdit()->setText(QString());
        cleared.isolateBox()->setChecked(false);
        press(cleared, QDialogButtonBox::Ok);
        QVERIFY(!Orvanta::BatchOptions::fromSettings().isolated);
        QVERIFY(!Orvanta::SettingsDialog().isolateBox()->isChecked());
    }

    void reports_data() {
        // Each row names the file to generate, the ffmpeg arguments that make it, the pieces of
        // text its report must contain and those it must not.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The source runs at 25 frames a second, so its time base is 1/25 s. Frame 0 gets
        // timestamp 0 and frame 1 gets 135000, which is 135000 / 25 = 5400 s or 90 minutes. Two
        // small frames thus make a long file, and passthrough keeps their timestamps as set.
        QTest::newRow("90 minutes stated by the container")
            << "ninety.mkv" << QStringList{"-f",        "lavfi",       "-i",   "color=red:size=64x64:r=25",
                                           "-frames:v", "2",           "-vf",  "setpts='N*135000'",
                                           "-fps_mode", "passthrough", "-c:v", "mjpeg"}
            << QStringList{"General\n",
                           "  Format: Matroska / WebM\n",
                           "  Duration: 01:30:00\n",
                           "  Streams: 1\n",
                           "Video Stream #0\n",
                           "  Codec: Motion JPEG\n",
                           "  Resolution: 64x64\n"}
            << QStringList{"Audio Stream"};
        // 30000/1001 is 29.97002..., shown with two decimals. For the bit rate just the label is
        // checked, as the number depends on the encoder.
        QTest::newRow("29.97 fps") << "ntsc.mp4"
                                   << QStringList{"-f",      "lavfi",
                                                  "-t",      "1",
                                                  "-i",      "testsrc2=size=64x48:rate=30000/1001",
                                                  "-c:v",    "libx264",
                                                  "-preset", "ultrafast"}
                                   << QStringList{"  Frame Rate: 29.97 fps\n", "  Pixel Format: yuv420p\n",
                                                  "  Bitrate: "}
                                   << QStringList{};
        QTest::newRow("audio only") << "tone.wav"
                                    << QStringList{"-f", "lavfi", "-t", "1", "-i", "sine=sample_rate=44100"}
                                    << QStringList{"Audio Stream #0\n", "  Sample Rate: 44100 Hz\n",
                                                   "  Channels: 1 channels\n", "  Sample Format: s16\n",
                                                   "  Codec: PCM signed 16-bit little-endian\n"}
                                    << QStringList{"Video Stream"};
        // The mask 0x3FFFF has its 18 lowest bits set, one for each channel. The description is
        // long, and the closing bracket in the expected text shows that it is not cut off.
        QTest::newRow("18 channels, the layout whole")
            << "many.wav" << QStringList{"-f",  "lavfi", "-t",
                                         "0.2", "-i",    "anullsrc=channel_layout=0x3FFFF:sample_rate=8000"}
            << QStringList{"  Channels: 18 channels "
                           "(FL+FR+FC+LFE+BL+BR+FLC+FRC+BC+SL+SR+TC+TFL+TFC+TFR+TBL+TBC+TBR)\n"}
            << QStringList{};
        // A raw MJPEG stream has no container header to state a duration. The second absent text
        // spans the start of the General section, so it rules out a bit rate there without
        // forbidding one in the stream's own section.
        QTest::newRow("no duration, no bit rate")
            << "frames.mjpeg"
            << QStringList{"-f",    "lavfi", "-i",   "color=red:size=64x64", "-frames:v", "3", "-c:v",
                           "mjpeg", "-f",    "mjpeg"}
            << QStringList{"  Streams: 1\n"}
            << QStringList{"  Duration:", "General\n  Format: raw MJPEG video\n  Bitrate"};
    }

    void reports() {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // An empty path means that the file could not be made, which ends the row before anything
        // is probed.
        const QString file = fixtures->make(name, arguments);
        QVERIFY(!file.isEmpty());
        const Orvanta::MediaReport report = Orvanta::probeMediaReport(file);
        QVERIFY(report.opened && report.streamInfo);
        // The whole report is printed on failure, since the missing text alone would not show what
        // came instead.
        for (const QString& text : present) {
            QVERIFY2(report.text.contains(text), qPrintable(report.text));
        }
        for (const QString& text : absent) {
            QVERIFY2(!report.text.contains(text), qPrintable(report.text));
        }
        // The report closes with an empty line, whatever its last section is.
        QVERIFY(report.text.endsWith("\n\n"));
    }

    void codecWithoutDescriptorIsUnknown() {
        const QString file = fixtures->unknownCodec("unknown.nut");
        QVERIFY(!file.isEmpty());
        const Orvanta::MediaReport report = Orvanta::probeMediaReport(file);
        QVERIFY(report.streamInfo);
        QVERIFY2(report.text.contains("  Codec: Unknown\n"), qPrintable(report.text));
    }

    // The box names the file and FFmpeg's reason.
    void aFileThatCannotBeOpenedShowsItsBox_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Empty content means that no file is written, so opening fails with the system's reason.
        // The other row writes 4096 equal bytes, which open as a file but match no media format.
        QTest::newRow("missing") << "missing.mkv" << QByteArray() << "No such file or directory";
        QTest::newRow("broken") << "broken.mkv" << QByteArray(4096, '\x7f') << "Invalid data found";
    }
    void aFileThatCannotBeOpenedShowsItsBox() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString path = QDir(work.path()).filePath(name);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QString title;
        QString text;
        // Set up before the call below, which does not return until its box is closed. The texts
        // are copied before the click, as the box may be gone after it.
        QTimer::singleShot(50, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    title = box->windowTitle();
                    text = box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        Orvanta::showMediaInfo(nullptr, path);
        QCOMPARE(title, QString("Media Info"));
        // The path is expected with the platform's own separators, as the user would see it
        // elsewhere.
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)) && text.contains(reason), qPrintable(text));
    }

    void rotationIsNamed() {
        const QString file = fixtures->make(
            "turned.mp4", {"-f", "lavfi", "-t", "0.2", "-i", "testsrc2=size=64x48:rate=25", "-c:v", "mpeg4"});
        QVERIFY(!file.isEmpty());
        qint32 matrix[9];
        // The matrix is put into the finished file, so the coded picture stays 64x48 and only its
        // presentation changes.
        av_display_rotation_set(matrix, 90); // to be turned a quarter clockwise for display
        QVERIFY(Fixtures::setDisplayMatrix(file, matrix));
        const Orvanta::MediaReport report = Orvanta::probeMediaReport(file);
        // Resolution keeps the coded size; a quarter turn swaps the sides, so 64x48 is shown as
        // 48x64.
        QVERIFY2(
            report.text.contains("  Resolution: 64x48\n  Rotation: 90\u00b0 clockwise (shown as 48x64)\n"),
            qPrintable(report.text));
    }
};

// The dialogs are widgets, so the tests need the full application object that this macro creates.
QTEST_MAIN(SettingsAndMediaInfoTest)
#include "SettingsAndMediaInfoTest.moc"

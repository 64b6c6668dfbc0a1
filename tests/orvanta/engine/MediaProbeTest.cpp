// The engine's probe over generated files: what the window's media info shows, and why a file cannot be read.
#include "engine/Fixtures.h"

#include "engine/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One line per stream with every field the probe fills for its kind.
QStringList streamLines(const Orvanta::MediaProbe& probe) {
    // Putting the fields into text lets one comparison cover them all and show any difference. A
    // video stream reads like "video|<codec>|64x48|yuv420p|25/1".
    QStringList lines;
    for (const Orvanta::MediaProbe::Stream& s : probe.streams) {
        switch (s.kind) {
        case Orvanta::MediaProbe::Video:
            lines << QStringLiteral("video|%1|%2x%3|%4|%5/%6")
                         .arg(s.codec)
                         .arg(s.width)
                         .arg(s.height)
                         .arg(s.pixelFormat)
                         .arg(s.frameRateNumerator)
                         .arg(s.frameRateDenominator);
            break;
        case Orvanta::MediaProbe::Audio:
            // The last arg() call takes both strings at once, so a percent sign inside the layout
            // could not be mistaken for a place marker.
            lines << QStringLiteral("audio|%1|%2 Hz|%3|%4|%5")
                         .arg(s.codec)
                         .arg(s.sampleRate)
                         .arg(s.channels)
                         .arg(s.channelLayout, s.sampleFormat);
            break;
        case Orvanta::MediaProbe::Subtitle:
            lines << QStringLiteral("subtitle|%1").arg(s.codec);
            break;
        // Streams of other kinds still give a line, so an unexpected one makes the comparison
        // fail.
        case Orvanta::MediaProbe::OtherStream:
            lines << QStringLiteral("other");
            break;
        }
    }
    return lines;
}

} // namespace

class MediaProbeTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // Declared after the folder it works in, so it is destroyed before that folder is removed.
    std::unique_ptr<Fixtures> fixtures;

    // Gives the path of the file for a row's kind, making it when needed. An empty string means
    // that the truncated file could not be written, which probes() checks. A kind not handled here
    // ends as a path where no file exists, and the "missing" row relies on that.
    QString fixture(const QString& kind) {
        if (kind == "av") {
            // The sine source is mono; "-ac 2" makes it the stereo stream the row expects. Size,
            // rate and "-t 1" give its 64x48, 25/1 and 1000 ms.
            return fixtures->make("av.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f",
                                             "lavfi", "-i", "sine=sample_rate=48000", "-t", "1", "-ac", "2",
                                             "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"});
        }
        if (kind == "many channels") {
            // 18 channels in no named layout: FFmpeg lists them all, far beyond 63 characters.
            return fixtures->make("many.wav",
                                  {"-f", "lavfi", "-i", "anullsrc=channel_layout=0x3FFFF:sample_rate=8000",
                                   "-t", "0.2", "-c:a", "pcm_s16le"});
        }
        if (kind == "truncated") {
            // The first half of an MP4 whose index is written at its end.
            QFile whole(fixture("av"));
            if (!whole.open(QIODevice::ReadOnly)) {
                return {};
            }
            const QString path = QDir(work.path()).filePath("truncated.mp4");
            // Closed, and so flushed, when the function returns, which is before the probe opens
            // the path.
            QFile half(path);
            if (!half.open(QIODevice::WriteOnly) || half.write(whole.read(whole.size() / 2)) < 0) {
                return {};
            }
            return path;
        }
        return QDir(work.path()).filePath("missing.mkv");
    }

private slots:
    void initTestCase() {
        // The folder is made before Fixtures is given its path.
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
    }

    void probes_data() {
        // A row with an error leaves the other expectations empty, since nothing but the status is
        // compared for it. The error column holds only the end of the message, because the
        // temporary folder's path before it changes from run to run.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code"); // the Status's: 0 when probed
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("streams");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<QString>("error");
        QTest::newRow("video and audio")
            << "av" << 0 << "QuickTime / MOV"
            << QStringList{"video|H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10|64x48|yuv420p|25/1",
                           "audio|AAC (Advanced Audio Coding)|48000 Hz|2|stereo|fltp"}
            << 1000 << QString();
        QTest::newRow("18 channels, the layout whole")
            << "many channels" << 0 << "WAV / WAVE (Waveform Audio)"
            << QStringList{"audio|PCM signed 16-bit little-endian|8000 Hz|18|18 channels "
                           "(FL+FR+FC+LFE+BL+BR+FLC+FRC+BC+SL+SR+TC+TFL+TFC+TFR+TBL+TBC+TBR)|s16"}
            << 200 << QString();
        QTest::newRow("truncated") << "truncated" << int(Orvanta::MediaProbe::CannotOpen) << QString()
                                   << QStringList{} << 0
                                   << "truncated.mp4\" (Invalid data found when processing input)";
        QTest::newRow("missing") << "missing" << int(Orvanta::MediaProbe::CannotOpen) << QString()
                                 << QStringList{} << 0 << "missing.mkv\" (No such file or directory)";
    }

    void probes() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, format);
        QFETCH(QStringList, streams);
        QFETCH(int, durationMs);
        QFETCH(QString, error);
        const QString file = fixture(kind);
        QVERIFY(!file.isEmpty());
        const Orvanta::Result<Orvanta::MediaProbe> probed = Orvanta::MediaProbe::of(file);
        // Compared ahead of the text and the value, so a wrong kind of failure shows up first.
        QCOMPARE(probed.status().code(), code);
        if (!error.isEmpty()) {
            const QString& text = probed.status().text();
            // The whole text reads like: Cannot open "<folder>/missing.mkv" (No such file or
            // directory). The part between the two checks is the folder.
            QVERIFY2(text.startsWith("Cannot open \"") && text.endsWith(error), qPrintable(text));
            // A failed probe has no value to look at, so the row ends here.
            return;
        }
        QVERIFY2(probed.ok(), qPrintable(probed.status().text()));
        // A reference into probed, which therefore has to stay alive to the end of the test.
        const Orvanta::MediaProbe& probe = probed.value();
        QCOMPARE(probe.format, format);
        QCOMPARE(streamLines(probe), streams);
        // The container's duration, within what its packets' rounding leaves.
        QVERIFY2(qAbs(probe.durationMicroseconds / 1000 - durationMs) <= 50,
                 qPrintable(QString::number(probe.durationMicroseconds)));
        // The exact rate depends on the encoder and the container, so it only has to be there.
        QVERIFY(probe.bitRate > 0);
    }
};

QTEST_GUILESS_MAIN(MediaProbeTest)
#include "MediaProbeTest.moc"

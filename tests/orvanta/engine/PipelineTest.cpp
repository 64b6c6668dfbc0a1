// The item pipeline over generated media and a recording core: what reaches the core, exactly.
#include "Fixtures.h"
#include "PipelineHarness.h"

#include "QuorvexPro/Keys.h"
#include "pipeline/SessionOpening.h"
#include "pipeline/TranscodeState.h"
#include "pipeline/VideoConversion.h"
#include "platform/LocalAppData.h"
#include "scene/SceneNodes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <future>

extern "C" {
#include <libavutil/display.h>
}

namespace {

namespace Keys = QuorvexPro::Keys;

// Sources with their length given on the input side, so that shifted timestamps never cut frames off.
QStringList video25(int seconds) {
    // Gives 25 * seconds frames of 160x120, with frame n at n/25 s. The test picture moves, so the
    // fingerprints of neighbouring frames can be told apart.
    return {"-f", "lavfi", "-t", QString::number(seconds), "-i", "testsrc2=size=160x120:rate=25"};
}
// Each audio frame holds 960 samples, which is 20 ms. asetpts works on whole frames, so a jump
// written for a multiple of 960, such as 48000 or 91200, starts exactly at that sample.
QStringList tone48k(int seconds) {
    return {"-f", "lavfi",
            "-t", QString::number(seconds),
            "-i", "sine=frequency=440:sample_rate=48000:samples_per_frame=960"};
}
// Without B-frames the coding order equals the display order, and a key frame comes at least every
// 25 frames, once per second.
const QStringList FastVideo = {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "25"};
// PCM adds no priming or padding, so the tests can compute sample counts exactly.
const QStringList Pcm = {"-c:a", "pcm_s16le"};

// A missing key gives -1, so a comparison with a real size or rate fails cleanly. A value of
// another type makes std::get throw.
std::int64_t intValue(const QuorvexPro::Description& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() ? -1 : std::get<std::int64_t>(it->second);
}

// A missing key and an empty value look the same here. The colour checks use this: an untagged
// input is expected to give an empty string.
std::string stringValue(const QuorvexPro::Description& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string() : std::get<std::string>(it->second);
}

// Stops at the first nonzero sample. A tone that begins at zero lengthens the count, so callers
// have to allow a little more than the silence itself.
std::int64_t leadingZeroSamples(const std::vector<qint16>& samples) {
    std::int64_t count = 0;
    while (count < std::int64_t(samples.size()) && samples[std::size_t(count)] == 0) {
        ++count;
    }
    return count;
}

} // namespace

// Each test makes its input with the fixtures, runs it and compares what the recording client
// kept. QtTest calls the private slots, and runs a slot once per row of the slot with the same
// name and the suffix _data. QObject has to stay the first base class for moc. The helpers above
// the slots are plain methods, so QtTest does not run them.
class PipelineTest : public QObject, PipelineFolders {
    Q_OBJECT

private:
    // Makes a mono file without video, so no video timestamps take part. In asetpts, N is the
    // number of samples before the current frame. The inner quotes keep commas in the expression
    // from ending the filter.
    QString audioOnly(const QString& name, const QString& asetpts, int seconds = 3) {
        return fixtures->make(name, tone48k(seconds) + QStringList{"-af", "asetpts='" + asetpts + "'"} + Pcm);
    }

    // Phones tag their recordings BT.709, in limited ("tv") or full ("pc") range.
    static QStringList bt709(const QString& range) {
        // An empty range means no colour options at all, not even the primaries. Callers also put
        // the range into the fixture name, so tagged and untagged files stay apart.
        if (range.isEmpty()) {
            return {};
        }
        return {"-color_primaries", "bt709", "-color_trc",   "bt709",
                "-colorspace",      "bt709", "-color_range", range};
    }

    QString rotated(int degrees, const QString& range = QString()) {
        // The unrotated base depends on the range alone, so the angles share it. The matrix is
        // written into a copy, which leaves the base upright for the next row.
        const QString base = fixtures->make("plain" + range + ".mp4", video25(1) + FastVideo + bt709(range));
        const QString path =
            QDir(fixtures->folder).filePath(QStringLiteral("rotated%1%2.mp4").arg(degrees).arg(range));
        // QFile::copy refuses to overwrite, so a copy from an earlier call has to go first.
        QFile::remove(path);
        QFile::copy(base, path);
        qint32 matrix[9];
        // FFmpeg's matrix for a picture that has to be turned by degrees clockwise to be seen upright.
        av_display_rotation_set(matrix, degrees);
        // A matrix that could not be written gives an empty path, which the test catches before it
        // runs the pipeline.
        return Fixtures::setDisplayMatrix(path, matrix) ? path : QString();
    }

private slots:
    // When this check fails, QtTest skips the test functions, so they can rely on fixtures being
    // set.
    void initTestCase() { QVERIFY(ready()); }
    // Runs after each data row too, and also after a failed one.
    void cleanup() { emptyOutput(); }

    // The setpts expressions count in the source's time base (one frame, one sample), so they stay exact.
    void variableFrameRateDropsAndRepeats() {
        // Frame 20 comes in frame 19's slot and takes the free slot 20; frames from 30 on come 2 frames late
        // (repeats). Two frames in one slot in a row drop the second (TimingTest).
        const QString input = fixtures->make(
            "vfr.mkv", video25(2) +
                           QStringList{"-vf", "setpts='N-eq(N,20)+2*gte(N,30)'", "-fps_mode", "passthrough"} +
                           FastVideo);
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        // With a time base of 1/25, one output index is one 40 ms slot, so the slot numbers in the
        // expression can be compared with the indices directly.
        QCOMPARE(intValue(r.core->record.tracks.at(0), Keys::TimebaseDen), 25);
        // The source has 50 frames. The last one, frame 49, lands in slot 49 + 2 = 51, so slots 0
        // to 51 make 52 writes.
        QCOMPARE(r.core->video.size(), std::size_t(52));
        QVERIFY(contiguous(*r.core));
        // Slot 20 shows frame 20 rather than a repeat of frame 19, and slot 21 has a new picture
        // again.
        QVERIFY(r.core->video[20].fingerprint != r.core->video[19].fingerprint);
        QVERIFY(r.core->video[21].fingerprint != r.core->video[20].fingerprint);
        // Frame 30 moves to slot 32, so slots 30 and 31 both repeat frame 29.
        QCOMPARE(r.core->video[30].fingerprint, r.core->video[29].fingerprint);
        QCOMPARE(r.core->video[31].fingerprint, r.core->video[29].fingerprint);
        QCOMPARE(r.core->logsWith("repeated 2 and dropped 0 video frames").size(), std::size_t(1));
        QVERIFY(r.core->logsWith("Video timestamp jump").empty());
        // Exactly one close, and with true, which is how a run that succeeded ends.
        QCOMPARE(r.core->closes, std::vector<bool>{true});
    }

    // A hole of 2 s is short enough to be filled, while the hour in the next test and the 30 s in
    // the one after it are treated as jumps. Together these tests hold the limit between the two
    // behaviours.
    void twoSecondHoleIsFilledWithRepeats() {
        // From frame 25 on the timestamps are 50 frames later. The passthrough mode keeps ffmpeg
        // from dropping or repeating frames itself, so the file holds just what the filter set.
        // The sound runs on for the full 5 s.
        const QString input = fixtures->make(
            "hole.mkv", video25(3) + tone48k(5) +
                            QStringList{"-filter:v", "setpts='N+gte(N,25)*50'", "-fps_mode", "passthrough"} +
                            FastVideo + Pcm);
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        // The 75 source frames end at slot 74 + 50 = 124, which makes 125 writes.
        QCOMPARE(r.core->video.size(), std::size_t(125));
        QVERIFY(contiguous(*r.core));
        QCOMPARE(r.core->logsWith("repeated 50 and dropped 0 video frames").size(), std::size_t(1));
        // Frame 25 arrives at slot 75, so slots 25 to 74 are the 50 repeats of frame 24.
        for (std::size_t i = 25; i < 75; ++i) {
            QCOMPARE(r.core->video[i].fingerprint, r.core->video[24].fingerprint);
        }
        QVERIFY(r.core->logsWith("Video timestamp jump").empty());
    }

    // The 90000 frames added from frame 25 on are 90000 / 25 = 3600 s. The sound has no jump, so
    // the video has to be put right by itself.
    void forwardJumpOfAnHourContinuesWithoutAGap() {
        const QString input =
            fixtures->make("jump.mkv", video25(2) + tone48k(2) +
                                           QStringList{"-filter:v", "setpts='N+gte(N,25)*90000'", "-fps_mode",
                                                       "passthrough"} +
                                           FastVideo + Pcm);
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        const auto jumps = r.core->logsWith("Video timestamp jump by");
        QCOMPARE(jumps.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(jumps[0]).endsWith("at frame 25, continuing without a gap"));
        // The number of writes equals the number of source frames: frame 25 follows frame 24
        // directly, and the hour adds nothing.
        QCOMPARE(r.core->video.size(), std::size_t(50));
        QVERIFY(contiguous(*r.core));
        QVERIFY(r.core->logsWith("repeated").empty());
    }

    void jointRecordingJumpIsAbsorbedNotFilled_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("audioJumpSample");
        QTest::addColumn<QString>("audioOutcome");
        // Sample 96000 at 48 kHz is 2 s, the same moment as video frame 50, so both streams jump
        // together and the correction is exact to the sample.
        QTest::newRow("video first") << "joined.mkv" << 96000 << "shifted as the video (off by 0 samples)";
        // The audio jumps 0.1 s before the video: it waits in the hold queue until the video has jumped too.
        QTest::newRow("audio first") << "joined-early.mkv" << 91200 << "shifted as the video";
    }

    // The added amounts match across the streams: 750 frames / 25 = 30 s and 1440000 samples /
    // 48000 = 30 s. The sound therefore has to move with the video instead of being corrected on
    // its own.
    void jointRecordingJumpIsAbsorbedNotFilled() {
        QFETCH(QString, name);
        QFETCH(int, audioJumpSample);
        QFETCH(QString, audioOutcome);
        // Both streams jump 30 s forward after about 2 s, as in two recordings joined into one file.
        const QString input = fixtures->make(
            name, video25(4) + tone48k(4) +
                      QStringList{"-filter:v", "setpts='N+gte(N,50)*750'", "-filter:a",
                                  QStringLiteral("asetpts='N+gte(N,%1)*1440000'").arg(audioJumpSample),
                                  "-fps_mode", "passthrough"} +
                      FastVideo + Pcm);
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.core->logsWith("Video timestamp jump by").size(), std::size_t(1));
        const auto audioJumps = r.core->logsWith("Audio timestamp jump by");
        QCOMPARE(audioJumps.size(), std::size_t(1));
        // A substring is enough, because the row with the early audio does not fix by how many
        // samples the shift is off.
        QVERIFY2(QString::fromStdString(audioJumps[0]).contains(audioOutcome), audioJumps[0].c_str());
        // Neither 30 s of repeated frames nor 30 s of silence: the timeline moved instead.
        QVERIFY2(r.core->video.size() <= 105, qPrintable(QString::number(r.core->video.size())));
        // Mono 16-bit sound has 2 bytes per sample, so this is the recorded length in seconds. The
        // source has 4 s; the bounds leave room for a small remainder at the join, such as the 0.1
        // s of the second row.
        const double audioSeconds = double(r.core->audioBytes()) / 2 / 48000;
        QVERIFY2(audioSeconds > 3.9 && audioSeconds < 4.3, qPrintable(QString::number(audioSeconds)));
        QVERIFY(contiguous(*r.core));
    }

    // The first part starts at 10 s and lasts 2 s, so the next frame is expected at 12 s. The
    // second part starts at 7 s instead, which is (7 - 12) * 25 = -125 frames at frame 50.
    void backwardJumpInATransportStream() {
        const QString first =
            fixtures->make("first.ts", video25(2) + FastVideo + QStringList{"-output_ts_offset", "10"});
        const QString second =
            fixtures->make("second.ts", video25(2) + FastVideo + QStringList{"-output_ts_offset", "7"});
        const QString input = fixtures->concatenate("backjump.ts", {first, second});
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        const auto jumps = r.core->logsWith("Video timestamp jump by -125 frames at frame 50");
        QCOMPARE(jumps.size(), std::size_t(1));
        // Both parts are kept whole: 50 + 50 frames, with the indices going on upwards although
        // the timestamps went back.
        QCOMPARE(r.core->video.size(), std::size_t(100));
        QVERIFY(contiguous(*r.core));
    }

    // The offset applies to the input that follows it, so only the tone starts 0.5 s late. At 48
    // kHz that is 24000 samples of silence in front of it.
    void audioStartingLaterIsPrecededBySilence() {
        const QString input =
            fixtures->make("late.mkv", video25(2) + QStringList{"-itsoffset", "0.5"} + tone48k(2) +
                                           QStringList{"-map", "0:v", "-map", "1:a"} + FastVideo + Pcm);
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        const auto samples = recordedMono16(*r.core);
        const std::int64_t silence = leadingZeroSamples(samples);
        // The upper bound is a little higher because the tone itself starts at zero, and that
        // sample is counted with the silence.
        QVERIFY2(silence >= 24000 && silence <= 24002, qPrintable(QString::number(silence)));
        // Silence at the start is part of lining up the streams and is not reported as a
        // correction.
        QVERIFY(r.core->logsWith("Audio gap").empty());
        QVERIFY(r.core->logsWith("corrected the audio position").empty());
    }

    // The rows lie on both sides of the tolerance. At 48 samples per ms, 1440 samples are 30 ms
    // and stay untouched, while 2400 (50 ms) and 2880 (60 ms) are corrected. sampleChange is the
    // expected difference from the source length, and an empty logLine means that no correction
    // may be logged.
    void audioCorrections_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("asetpts");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<int>("sampleChange");
        QTest::newRow("30 ms gap is left alone") << "gap30.mkv"
                                                 << "N+gte(N,48000)*1440" << QString() << 0;
        QTest::newRow("50 ms gap is padded")
            << "gap50.mkv"
            << "N+gte(N,48000)*2400"
            << "Audio gap of 2400 samples at sample 48000, padding with silence$" << 2400;
        // The muxer keeps timestamps rising, so the overlap shows where the frames catch up.
        QTest::newRow("60 ms overlap is trimmed")
            << "overlap60.mkv"
            << "N-gte(N,48000)*2880"
            << "Audio overlap of 2880 samples at sample \\d+, trimming$" << -2880;
    }

    void audioCorrections() {
        QFETCH(QString, name);
        QFETCH(QString, asetpts);
        QFETCH(QString, logLine);
        QFETCH(int, sampleChange);
        const QString input = audioOnly(name, asetpts);
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        // The source has 3 * 48000 = 144000 samples. With the gap padded there are 146400 samples
        // or 292800 bytes; with the overlap trimmed, 141120 samples or 282240 bytes.
        QCOMPARE(r.core->audioBytes(), std::int64_t(3 * 48000 + sampleChange) * 2);
        // The text is common to gap and overlap lines, so a correction of the wrong kind is found
        // as well.
        const auto corrections = r.core->logsWith("Audio ");
        if (logLine.isEmpty()) {
            QVERIFY(corrections.empty());
        } else {
            QCOMPARE(corrections.size(), std::size_t(1));
            // The pattern ends in $, so nothing may follow the expected text in the log line.
            QVERIFY2(QString::fromStdString(corrections[0]).contains(QRegularExpression(logLine)),
                     corrections[0].c_str());
        }
    }

    // The timestamps step by another 2400 samples after every 9600. The 144000 samples form 15
    // stretches with 14 gaps between them, and 14 * 2400 = 33600 samples are 0.7 s of silence. Ten
    // gaps get a line of their own, but the summary has to count all 14.
    void onlyTenCorrectionsAreLogged() {
        const QString input = audioOnly("corrections.mkv", "N+floor(N/9600)*2400");
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.core->logsWith("Audio gap of 2400 samples").size(), std::size_t(10));
        QCOMPARE(r.core->logsWith("14 times by its timestamps (0.7 s of silence added, 0 s trimmed)").size(),
                 std::size_t(1));
    }

    void sampleRateChangeRebuildsTheResampler() {
        // Three AAC stretches at 44.1, 48 and 44.1 kHz, one after another in a transport stream.
        const auto segment = [&](const QString& name, int rate, int offset) {
            return fixtures->make(name,
                                  QStringList{"-f", "lavfi", "-t", "1", "-i",
                                              QStringLiteral("sine=frequency=440:sample_rate=%1").arg(rate),
                                              "-c:a", "aac", "-output_ts_offset", QString::number(offset)});
        };
        // The offsets of 0, 1 and 2 s place each stretch where the one before it ends, so the rate
        // changes without a timestamp jump.
        const QString input =
            fixtures->concatenate("ratechange.ts", {segment("a44.ts", 44100, 0), segment("b48.ts", 48000, 1),
                                                    segment("c44.ts", 44100, 2)});
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        // The first stretch decides the format of the track, and it keeps that rate for the whole
        // recording.
        QCOMPARE(intValue(r.core->record.tracks.at(0), Keys::SamplingRate), 44100);
        // One conversion is expected, for the middle stretch. The third is at 44.1 kHz again,
        // which is the track format, so it must not log another.
        QCOMPARE(
            r.core->logsWith("Converting audio 48000 Hz mono fltp to the track format 44100 Hz mono fltp")
                .size(),
            std::size_t(1));
        QCOMPARE(r.core->logsWith("Converting audio").size(), std::size_t(1));
        // The track is mono float, so a sample has 4 bytes. The bounds are loose because AAC codes
        // whole frames of 1024 samples and adds some padding to each stretch.
        const double seconds = double(r.core->audioBytes()) / 4 / 44100;
        QVERIFY2(seconds > 2.9 && seconds < 3.2, qPrintable(QString::number(seconds)));
    }

    // Twelve planes are more than the eight pointers in AVFrame::data, so the later channels can
    // be reached only through extended_data. The core is expected to get them interleaved as s16.
    void twelvePlanarChannelsArePacked() {
        const QString input = fixtures->make(
            "twelve.nut",
            // One filter text over two lines.
            // NOLINTBEGIN(bugprone-suspicious-missing-comma)
            tone48k(1) + QStringList{"-af",
                                     "pan=12C|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0|c6=c0|c7=c0|c8=c0|c9=c0|"
                                     "c10=c0|c11=c0",
                                     "-c:a", "pcm_s16le_planar", "-f", "nut"});
        // NOLINTEND(bugprone-suspicious-missing-comma)
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(stringValue(r.core->record.tracks.at(0), Keys::Format), std::string("s16"));
        // FFmpeg describes a layout that has no name of its own by its channel count.
        QCOMPARE(stringValue(r.core->record.tracks.at(0), Keys::ChannelLayout), std::string("12 channels"));
        QCOMPARE(r.core->logsWith("Converting audio").size(), std::size_t(1));
        // One second of 48000 samples, 12 channels and 2 bytes each gives 1152000 bytes. Losing
        // the channels after the eighth would leave 768000.
        QCOMPARE(r.core->audioBytes(), std::int64_t(48000) * 12 * 2);
    }

    // Quarter turns swap the 160x120 source to 120x160, and a half turn keeps its size. 45 degrees
    // cannot be done by transposing or flipping, so that row expects the picture unchanged, with
    // no filter. The tagged rows check that the turn keeps the colour tags.
    void rotation_data() {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("filter");
        QTest::newRow("90") << 90 << QString() << 120 << 160 << "transpose=clock";
        QTest::newRow("180") << 180 << QString() << 160 << 120 << "hflip,vflip";
        QTest::newRow("270") << 270 << QString() << 120 << 160 << "transpose=cclock";
        QTest::newRow("45") << 45 << QString() << 160 << 120 << QString();
        QTest::newRow("90 BT.709 limited") << 90 << "tv" << 120 << 160 << "transpose=clock";
        QTest::newRow("180 BT.709 full") << 180 << "pc" << 160 << 120 << "hflip,vflip";
        QTest::newRow("270 BT.709 full") << 270 << "pc" << 120 << 160 << "transpose=cclock";
        QTest::newRow("270 BT.709 limited") << 270 << "tv" << 120 << 160 << "transpose=cclock";
    }

    void rotation() {
        QFETCH(int, degrees);
        QFETCH(QString, range);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, filter);
        const QString input = rotated(degrees, range);
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        const auto& track = r.core->record.tracks.at(0);
        // The track has to be opened with the size after the turn, since that is the size of the
        // pictures the core gets.
        QCOMPARE(intValue(track, Keys::Width), width);
        QCOMPARE(intValue(track, Keys::Height), height);
        // For an untagged input the expected range is empty, and stringValue gives the same for a
        // missing key.
        QCOMPARE(stringValue(track, Keys::ColorRange), range.toStdString());
        QCOMPARE(stringValue(track, Keys::ColorSpace), std::string(range.isEmpty() ? "" : "bt709"));
        const auto converting = r.core->logsWith("Converting video");
        // No filter expected means that no conversion may be logged at all, not just one without a
        // rotation.
        if (filter.isEmpty()) {
            QVERIFY(converting.empty());
        } else {
            QCOMPARE(converting.size(), std::size_t(1));
            QVERIFY(QString::fromStdString(converting[0]).endsWith(" (rotation: " + filter + ")"));
        }
        // Turning the pictures neither drops nor repeats any: one second stays 25 frames.
        QCOMPARE(r.core->video.size(), std::size_t(25));
    }

    void sizeChangeRebuildsTheGraphOnce_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("format");
        QTest::newRow("untagged") << QString() << "yuv420p";
        QTest::newRow("BT.709 limited") << "tv"
                                        << "yuv420p";
        // x264 codes full range as the "J" format.
        QTest::newRow("BT.709 full") << "pc"
                                     << "yuvj420p";
    }

    void sizeChangeRebuildsTheGraphOnce() {
        QFETCH(QString, range);
        QFETCH(QString, format);
        const QString first = fixtures->make("big" + range + ".ts", video25(2) + FastVideo + bt709(range));
        // The second part has another size and starts at 2 s, where the first part ends, so the
        // size is the only thing that changes at the join.
        const QString second =
            fixtures->make("small" + range + ".ts",
                           QStringList{"-f", "lavfi", "-i", "testsrc2=size=96x72:rate=25", "-t", "2"} +
                               FastVideo + bt709(range) + QStringList{"-output_ts_offset", "2"});
        const QString input = fixtures->concatenate("sizes" + range + ".ts", {first, second});
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(stringValue(r.core->record.tracks.at(0), Keys::ColorRange), range.toStdString());
        const auto converting = r.core->logsWith("Converting video");
        // The first 50 frames already have the track size. The graph is built for the first small
        // frame and kept for the rest; one rebuilt per frame would log 50 lines.
        QCOMPARE(converting.size(), std::size_t(1));
        // The pixel format is the same on both sides of the line, so the scaling must not change
        // the format or the range along with the size.
        QVERIFY(QString::fromStdString(converting[0])
                    .endsWith(QStringLiteral("96x72 %1 to the track format 160x120 %1").arg(format)));
        QCOMPARE(r.core->video.size(), std::size_t(100));
    }

    // FFmpeg presents an attached cover as a video stream. It must not become a video track, and
    // the item must run as sound alone.
    void coverPictureWithAudioIsAudioOnly() {
        const QString input = fixtures->make(
            "cover.mp3",
            tone48k(1) + QStringList{"-f", "lavfi", "-t", "1", "-i", "color=c=blue:size=32x32", "-map", "0:a",
                                     "-map", "1:v", "-frames:v", "1", "-c:a", "libmp3lame", "-c:v", "png",
                                     "-disposition:v", "attached_pic"});
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.core->record.tracks.size(), std::size_t(1));
        QCOMPARE(stringValue(r.core->record.tracks[0], Keys::Type), std::string("audio"));
        QVERIFY(r.core->video.empty());
    }

    // An AVIF sequence with alpha, written by FFmpeg's AVIF muxer (the alpha plane a second, luma-only
    // track), whose picture track is not flagged enabled: FFmpeg's own choice falls on the alpha track. The
    // picture is taken, with its colour tags, and the log says so.
    void primaryPictureOverItsAlphaPlane() {
        const QString path = QDir(fixtures->folder).filePath("alpha.avif");
        // Input 0 is the picture and input 1 the grey plane, mapped in that order, so they become
        // streams 0 and 1. Only the picture gets colour tags, which lets the checks below tell
        // which one was used.
        const QString made =
            fixtures->make("alpha-made.avif", {"-f",
                                               "lavfi",
                                               "-t",
                                               "0.4",
                                               "-i",
                                               "color=c=0x3050a0:size=64x64:rate=5",
                                               "-f",
                                               "lavfi",
                                               "-t",
                                               "0.4",
                                               "-i",
                                               "testsrc2=size=64x64:rate=5,noise=alls=100:allf=t,format=gray",
                                               "-map",
                                               "0",
                                               "-map",
                                               "1",
                                               "-c:v",
                                               "libaom-av1",
                                               "-cpu-used",
                                               "8",
                                               "-pix_fmt:v:0",
                                               "yuv420p",
                                               "-pix_fmt:v:1",
                                               "gray",
                                               "-color_primaries:v:0",
                                               "bt709",
                                               "-color_trc:v:0",
                                               "bt709",
                                               "-colorspace:v:0",
                                               "bt709",
                                               "-disposition:v:1",
                                               "default"});
        QVERIFY(!made.isEmpty());
        QFile::remove(path);
        QVERIFY(QFile::copy(made, path));
        // Works on the copy, so the file from the fixture maker stays as it was muxed.
        QVERIFY(Fixtures::disableFirstTrack(path));
        AVFormatContext* raw = nullptr;
        QCOMPARE(avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr), 0);
        const FFmpeg::InputFormat probed(raw);
        QVERIFY(avformat_find_stream_info(raw, nullptr) >= 0);
        // Proves the precondition: FFmpeg's own choice is stream 1, the alpha plane. If it were
        // stream 0, the test would pass without the pipeline having to choose.
        QCOMPARE(av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), 1);

        const PipelineRun r = run(path);
        QCOMPARE(r.error, QString());
        QCOMPARE(
            r.core
                ->logsWith("Orvanta: Decoding video stream 0 (av1); video stream 1 (av1) is an auxiliary "
                           "plane (alpha or depth), not the picture")
                .size(),
            std::size_t(1));
        QCOMPARE(r.core->record.tracks.size(), std::size_t(1));
        QCOMPARE(stringValue(r.core->record.tracks[0], Keys::Format), std::string("yuv420p"));
        QCOMPARE(stringValue(r.core->record.tracks[0], Keys::ColorPrimaries), std::string("bt709"));
        // 0.4 s at 5 frames per second are 2 pictures.
        QCOMPARE(r.core->video.size(), std::size_t(2));
    }

    // A scene without a video encoder decodes no video, and one without an audio encoder no audio; what the
    // other stream gives is the same as with both decoded, also where the sound starts early or late.
    void streamsTheSceneDoesNotEncodeAreNotDecoded_data() {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<double>("soundOffset");
        // Makes six rows, three offsets for each kept stream. At 48 kHz, 0.5 s are 24000 samples
        // and 2 s are 96000. 21 ms are 1008 samples, just more than one audio frame of 960, so
        // that start falls inside a frame.
        for (const QString kept : {"audio", "video"}) {
            QTest::addRow("%s, sound 0.5 s late", qPrintable(kept)) << kept << 0.5;
            QTest::addRow("%s, sound 2 s early", qPrintable(kept)) << kept << -2.0;
            QTest::addRow("%s, sound 21 ms early", qPrintable(kept)) << kept << -0.021;
        }
    }

    void streamsTheSceneDoesNotEncodeAreNotDecoded() {
        QFETCH(QString, kept);
        QFETCH(double, soundOffset);
        // The file name contains the offset but not the kept stream, since both kinds of row use
        // the same input.
        const QString input =
            fixtures->make(QStringLiteral("offset%1.mkv").arg(soundOffset),
                           video25(3) + QStringList{"-itsoffset", QString::number(soundOffset)} + tone48k(3) +
                               FastVideo + Pcm);
        QVERIFY(!input.isEmpty());
        const std::string encoder = kept == "audio" ? SceneNodes::AudioEncoder : SceneNodes::VideoEncoder;
        // Naming an encoder is what limits the streams. The run with both encoders is the
        // reference, and the run with one has to give the same for its stream.
        auto withBoth = singleOutputScene();
        withBoth->nodes.push_back({SceneNodes::VideoEncoder, {}});
        withBoth->nodes.push_back({SceneNodes::AudioEncoder, {}});
        auto withOne = singleOutputScene();
        withOne->nodes.push_back({encoder, {}});
        PipelineOptions options;
        options.scene = withBoth;
        const PipelineRun both = run(input, options);
        // Both runs use the same input and folder, so the first output has to go for the second
        // run to start under the same conditions.
        emptyOutput();
        options.scene = withOne;
        const PipelineRun one = run(input, options);
        QCOMPARE(both.error, QString());
        QCOMPARE(one.error, QString());
        // The skipped stream is the one that was not kept. The fixture has its video as stream 0
        // and its sound as stream 1.
        const QString skipped = kept == "audio" ? "video stream 0 (h264)" : "audio stream 1 (pcm_s16le)";
        QCOMPARE(one.core->logsWith(QStringLiteral("; %1 is not decoded").arg(skipped).toStdString()).size(),
                 std::size_t(1));
        QCOMPARE(one.core->record.tracks.size(), std::size_t(1));
        QCOMPARE(stringValue(one.core->record.tracks[0], Keys::Type), kept.toStdString());
        if (kept == "audio") {
            QVERIFY(one.core->video.empty());
            // Two empty recordings would compare equal, so more than 2 s of sound has to be there
            // first.
            QVERIFY(recordedMono16(*one.core).size() > std::size_t(2 * 48000));
            // Compares every sample, so a start shifted by a single sample already fails.
            QCOMPARE(recordedMono16(*one.core), recordedMono16(*both.core));
        } else {
            QVERIFY(one.core->audio.empty());
            QCOMPARE(one.core->video.size(), both.core->video.size());
            for (std::size_t i = 0; i < one.core->video.size(); ++i) {
                QCOMPARE(one.core->video[i].fingerprint, both.core->video[i].fingerprint);
            }
        }
    }

    // With the video not read, where an MP4 should end is what its audio track's own duration says: a video
    // longer than the sound does not make a whole file look cut, and a cut file is still told.
    void inputEndWithoutTheVideo_data() {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("error");
        QTest::newRow("whole, video 2 s longer") << false << QString();
        QTest::newRow("cut in half") << true << QStringLiteral("The input file ends early, at ");
    }

    // The video lasts 6 s and the sound 4 s. Judged by the length of the whole file, sound that
    // ends at 4 s would look cut, although it is complete.
    void inputEndWithoutTheVideo() {
        QFETCH(bool, cut);
        QFETCH(QString, error);
        // With faststart the index stands in front of the media data. A file cut in half can then
        // still be opened, and the loss shows up while reading.
        const QString made =
            fixtures->make("longvideo.mp4", video25(6) + tone48k(4) +
                                                QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                                                            "aac", "-movflags", "+faststart"});
        QVERIFY(!made.isEmpty());
        const QString input =
            QDir(fixtures->folder).filePath(cut ? "longvideo-cut.mp4" : "longvideo-whole.mp4");
        QFile::remove(input);
        QVERIFY(QFile::copy(made, input));
        if (cut) {
            // The size in the index stays as it was, so the file promises more than it still
            // holds.
            QVERIFY(QFile(input).resize(QFileInfo(input).size() / 2));
        }
        auto audioScene = singleOutputScene("m4a");
        audioScene->nodes.push_back({SceneNodes::AudioEncoder, {}});
        PipelineOptions options;
        options.scene = audioScene;
        const PipelineRun r = run(input, options);
        // The cut row compares the beginning of the message, because the position after it depends
        // on where the cut falls. The whole file must give no error.
        QVERIFY2(error.isEmpty() ? r.error.isEmpty() : r.error.startsWith(error), qPrintable(r.error));
        QCOMPARE(r.core->logsWith("video stream 0 (h264) is not decoded").size(), std::size_t(1));
    }

    // FFmpeg 5.1's frame-threaded Theora decoder gave different pictures from run to run under load: Theora
    // is decoded with one thread, and runs side by side give the same pictures.
    void theoraDecodesTheSameInParallel() {
        // The key frame interval of 250 is longer than the 4 * 25 = 100 frames, so the later
        // pictures build on the earlier ones and a single wrong picture spreads to those after it.
        const QString input =
            fixtures->make("parallel.ogv", {"-f", "lavfi", "-t", "4", "-i", "testsrc2=size=320x240:rate=25",
                                            "-c:v", "libtheora", "-q:v", "7", "-g", "250"});
        QVERIFY(!input.isEmpty());
        constexpr int Runs = 6;
        std::vector<std::future<PipelineRun>> runs;
        for (int i = 0; i < Runs; ++i) {
            PipelineOptions options;
            // The runs share one input and would produce the same output name, so each gets a
            // folder of its own.
            options.outputDirectory = QDir(outputDir.path()).filePath(QString::number(i));
            QDir().mkpath(options.outputDirectory);
            // launch::async forces a thread for each run; with the default policy they could be
            // put off and run one after another in get(). The input and options are captured by
            // copy because the loop variables are gone before the thread ends.
            runs.push_back(
                std::async(std::launch::async, [this, input, options] { return run(input, options); }));
        }
        std::vector<std::uint64_t> first;
        // When a check fails and leaves the function, the destructors of the remaining futures
        // still wait for their runs, so no thread outlives the test.
        for (auto& pending : runs) {
            const PipelineRun r = pending.get();
            QCOMPARE(r.error, QString());
            QCOMPARE(r.core->logsWith("Orvanta: Decoding theora with one thread").size(), std::size_t(1));
            std::vector<std::uint64_t> pictures;
            for (const auto& write : r.core->video) {
                pictures.push_back(write.fingerprint);
            }
            // Checked before first is filled, so first cannot stay empty and each later run is
            // compared with the first one.
            QCOMPARE(pictures.size(), std::size_t(100));
            if (first.empty()) {
                first = pictures;
            }
            QVERIFY(pictures == first);
        }
    }

    void refusedSceneIsLoggedAndTheItemGoesOn() {
        // The core's refusal of the scene was dropped before; the item still runs as it did, and the log says
        // what the core answered.
        const QString input = fixtures->make("refused.mkv", video25(1) + FastVideo);
        PipelineOptions options;
        options.prepare = [](RecordingClient& core) { core.sceneResult = -5; };
        const PipelineRun r = run(input, options);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.result, 0);
        // The text after the colon explains the error and is left open here; the scene name and
        // the number are fixed.
        QCOMPARE(r.core->logsWith("Orvanta: The core refused scene \"recording\" (error -5: ").size(),
                 std::size_t(1));
    }

    void unknownFrameRateOpensAt25() {
        // MJPEG carries no rate of its own, unlike H.264, whose stream timing would answer instead.
        const QString input = fixtures->make("rate.mkv", video25(1) + QStringList{"-c:v", "mjpeg"});
        // openSession is called directly, because the rates have to be cleared between probing and
        // opening, and runItem gives no place for that.
        AVFormatContext* raw = nullptr;
        QCOMPARE(avformat_open_input(&raw, input.toUtf8().constData(), nullptr, nullptr), 0);
        FFmpeg::InputFormat format(raw);
        QVERIFY(avformat_find_stream_info(format.get(), nullptr) >= 0);
        AVStream* stream = format->streams[0];
        // No rate that a demuxer could state or guess.
        stream->r_frame_rate = AVRational{0, 1};
        // The average rate is cleared as well, and further down the decoder's own; a rate left in
        // one of the three could answer instead of the fallback.
        stream->avg_frame_rate = AVRational{0, 1};
        FFmpeg::CodecContext decoder(
            avcodec_alloc_context3(avcodec_find_decoder(stream->codecpar->codec_id)));
        QVERIFY(avcodec_parameters_to_context(decoder.get(), stream->codecpar) >= 0);
        decoder->framerate = AVRational{0, 1};
        QVERIFY(avcodec_open2(decoder.get(), nullptr, nullptr) >= 0);

        RecordingClient core;
        // The state is filled with plain pointers to the locals above. They are declared before it
        // and so are destroyed after it.
        Orvanta::TranscodeState state;
        state.session.client = &core;
        state.input = format.get();
        state.videoStream = stream;
        state.videoDecoder = decoder.get();
        state.session.outputPath = "/tmp/never.mkv";
        // Only the size and pixel format are set and no picture buffer is allocated: the session
        // is opened, but no picture is written.
        FFmpeg::Frame frame(av_frame_alloc());
        frame->width = 160;
        frame->height = 120;
        frame->format = AV_PIX_FMT_YUV420P;
        QVERIFY(Orvanta::openSession(state.session, state, frame.get()).ok());
        QCOMPARE(core.logsWith("Orvanta: Unknown frame rate, using 25 fps").size(), std::size_t(1));
        // 25 fps is stated as a time base of 1/25, so the numerator is 1.
        QCOMPARE(intValue(core.record.tracks.at(0), Keys::TimebaseNum), 1);
        QCOMPARE(intValue(core.record.tracks.at(0), Keys::TimebaseDen), 25);
    }

    // The session is opened once although no picture ever arrives, so it also has to be closed.
    // Closing with false marks the failure, and the output folder has to be empty afterwards.
    void videoThatNeverDecodes() {
        const QString input = fixtures->undecodableVideo("undecodable.nut");
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.result, 1);
        QCOMPARE(r.error, QString("No video frame could be decoded from the input file"));
        QCOMPARE(r.core->opens, 1);
        QCOMPARE(r.core->closes, std::vector<bool>{false});
        QVERIFY(QDir(outputDir.path()).isEmpty());
    }

    void stopDuringTheReadLoop() {
        const QString input = fixtures->make("long.mkv", video25(8) + FastVideo);
        PipelineOptions options;
        // Called from inside runItem, so the stop arrives while the item is being read. Progress
        // can be reported again before the loop ends, which makes repeated calls possible.
        options.onProgress = [](Orvanta::BatchProcessor& processor, double percent) {
            if (percent >= 10) {
                processor.stop();
            }
        };
        const PipelineRun r = run(input, options);
        QCOMPARE(r.result, 1);
        QCOMPARE(r.error, QString("Cancelled by user"));
        QCOMPARE(r.core->closes, std::vector<bool>{false});
        // The input has 8 * 25 = 200 frames. A stop at 10 percent has to take effect well before
        // half of them are written.
        QVERIFY(r.core->video.size() < 100);
        QVERIFY(QDir(outputDir.path()).isEmpty());
    }

    void progressRunsFromZeroToHundred() {
        const QString input = fixtures->make("plain.mkv", video25(2) + FastVideo);
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        // Guards the checks below: a run that reported just the two ends would pass them too.
        QVERIFY(r.progress.size() > 10);
        QCOMPARE(r.progress.first(), 0.0);
        QCOMPARE(r.progress.last(), 100.0);
        // Equal neighbours are allowed, but progress must not go back.
        QVERIFY(std::is_sorted(r.progress.begin(), r.progress.end()));
        // The output takes its base name from the input and its extension from the scene.
        QCOMPARE(r.completed, QDir(outputDir.path()).filePath("plain.mkv"));
    }

    // kind selects the setup in failures(), and for write and close the number after the colon is
    // the error the core returns. An empty error accepts any message that is not empty.
    void failures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("not media") << "notmedia"
                                   << "Cannot open input file (Invalid data found when processing input)";
        QTest::newRow("truncated") << "truncated"
                                   << "";
        QTest::newRow("open refused")
            << "open"
            << "Failed to open encoding session (error -7); the core's log in \"" +
                   QDir::toNativeSeparators(
                       QDir(QString::fromStdString(Platform::coreLogsDirectory().string())).absolutePath()) +
                   "\" says why";
        QTest::newRow("write refused") << "write:-42"
                                       << "Encoding failed at video frame 3 (error -42)";
        QTest::newRow("close refused") << "close:-9"
                                       << "Encoding failed during finalization (error -9)";
        // Common system errors come with their text; the core's own numbers stay bare.
        QTest::newRow("write, disk full")
            << "write:" + QString::number(AVERROR(ENOSPC))
            << "Encoding failed at video frame 3 (error -28: No space left on device)";
        // On Linux -1 is also AVERROR(EPERM), but it must stay without a text, since it can just
        // as well be a number of the core's own.
        QTest::newRow("write, not permitted") << "write:-1"
                                              << "Encoding failed at video frame 3 (error -1)";
        // This code is one of FFmpeg's own tags and no system error number, yet it has to come
        // with its text too.
        QTest::newRow("write, FFmpeg code")
            << "write:" + QString::number(AVERROR_INVALIDDATA)
            << "Encoding failed at video frame 3 (error " + QString::number(AVERROR_INVALIDDATA) +
                   ": Invalid data found when processing input)";
        QTest::newRow("close, read-only")
            << "close:" + QString::number(AVERROR(EROFS))
            << "Encoding failed during finalization (error -30: Read-only file system)";
        QTest::newRow("no scene") << "noscene"
                                  << "Scene \"gone\" does not exist anymore";
        QTest::newRow("no scene name") << "noname"
                                       << "Invalid scene configuration";
        QTest::newRow("no nodes") << "nonodes"
                                  << "Invalid scene configuration";
        QTest::newRow("audio scene, video input")
            << "audioscene"
            << "Scene \"recording\" encodes only audio, and the input file "
               "has no audio stream";
    }

    void failures() {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        // A valid file is the default, so that in the other kinds the planted failure is the only
        // cause. The first two kinds replace it.
        QString input = fixtures->make("plain.mkv", video25(2) + FastVideo);
        PipelineOptions options;
        if (kind == "notmedia") {
            // The QFile is destroyed at the end of this branch, which writes the text to disk
            // before the pipeline opens it.
            input = QDir(fixtures->folder).filePath("notes.txt");
            QFile file(input);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("just some text, no media\n");
        } else if (kind == "truncated") {
            input = QDir(fixtures->folder).filePath("truncated.mkv");
            QFile::remove(input);
            QVERIFY(QFile::copy(fixtures->make("plain.mkv", {}), input));
            QFile file(input);
            // Keeps the first 700 bytes. The start still looks like Matroska, unlike the text file
            // above, but the recording is gone.
            QVERIFY(file.resize(700));
        } else if (kind == "open") {
            options.prepare = [](RecordingClient& core) { core.openResult = -7; };
        } else if (kind.startsWith("write")) {
            // section(':', 1) takes what follows the first colon: "write:-42" gives "-42" and so
            // the code -42.
            const int code = kind.section(':', 1).toInt();
            options.prepare = [code](RecordingClient& core) {
                // Indices 0 to 2 are accepted, so the message has to name frame 3.
                core.failVideoAt = 3;
                core.videoFailure = code;
            };
        } else if (kind.startsWith("close")) {
            const int code = kind.section(':', 1).toInt();
            options.prepare = [code](RecordingClient& core) { core.closeResult = code; };
        } else if (kind == "noscene" || kind == "noname" || kind == "nonodes") {
            auto scene = std::make_shared<QuorvexPro::SceneInfo>();
            scene->name = kind == "noname" ? "" : "gone";
            // A scene that exists but has no nodes goes through run(). For the other two kinds
            // options.scene is not used, as they build their item below.
            options.scene = kind == "nonodes" ? scene : nullptr;
        } else if (kind == "audioscene") {
            options.scene = singleOutputScene("m4a");
            options.scene->nodes.push_back({SceneNodes::AudioEncoder, {}});
        }
        PipelineRun r;
        // runPipeline replaces a null scene with the default one, so an item without a scene can
        // be tested only by building it here.
        if (kind == "noscene" || kind == "noname") {
            r.core = std::make_shared<RecordingClient>();
            Orvanta::BatchProcessor processor(r.core);
            QObject::connect(&processor, &Orvanta::BatchProcessor::itemFailed,
                             [&](int, const QString& text) { r.error = text; });
            // item.scene is left unset. The name alone decides the message: "gone" is reported as
            // a scene that does not exist, an empty name as an invalid configuration.
            Orvanta::QueueItem item;
            item.filePath = input;
            item.sceneName = kind == "noscene" ? "gone" : "";
            item.outputDirectory = outputDir.path();
            r.result = processor.runItem(item, QString(), 0, nullptr, std::nullopt);
        } else {
            r = run(input, options);
        }
        QCOMPARE(r.result, 1);
        if (error.isEmpty()) {
            QVERIFY(!r.error.isEmpty());
        } else {
            QCOMPARE(r.error, error);
        }
        // Nothing is left behind: neither the placeholder nor an output.
        QVERIFY2(QDir(outputDir.path()).isEmpty(), qPrintable(QDir(outputDir.path()).entryList().join(",")));
    }
};

// Makes a main without a GUI application, so the tests need no display. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PipelineTest)
#include "PipelineTest.moc"

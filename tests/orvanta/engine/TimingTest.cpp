// Timing of what phones, cameras and broadcasts record, through the item pipeline and a recording core:
// a flash every second in the picture and a beep every second in the sound show where both really land.
#include "Fixtures.h"
#include "PipelineHarness.h"

#include "ffmpeg/Handles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr int Rate = 48000;
constexpr double FrameSeconds = 1.0 / 25;

// The markers sit 0.48 s into every second, so that neither a recording's start nor a join cuts one.
// 160x120 at 25 fps; the top left corner is white on frame 12 of every second and black on all others.
QStringList flashes25(double seconds) {
    const QString source = "testsrc2=size=160x120:rate=25,drawbox=x=0:y=0:w=16:h=16:c=black:t=fill,"
                           "drawbox=x=0:y=0:w=16:h=16:c=white:t=fill:enable='eq(mod(n\\,25)\\,12)'";
    return {"-f", "lavfi", "-t", QString::number(seconds), "-i", source};
}

// Mono 48 kHz: a 50 ms beep 0.48 s into every second, silence between. A source that starts early by lead
// seconds (moved back with -itsoffset) keeps its beeps in step with the pictures.
QStringList beeps48k(double seconds, double lead = 0) {
    const QString source =
        QStringLiteral("aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t+%1\\,1)\\,0.05)':s=48000:n=1024")
            .arg(10.52 - lead);
    return {"-f", "lavfi", "-t", QString::number(seconds), "-i", source};
}

const QStringList FastVideo = {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "25"};

std::vector<double> flashTimes(const RecordingClient& core) {
    std::vector<double> times;
    bool lit = false;
    for (const auto& write : core.video) {
        // A repeated flash is one flash.
        if (write.topLeft > 128 && !lit) {
            times.push_back(double(write.index) * FrameSeconds);
        }
        lit = write.topLeft > 128;
    }
    return times;
}

std::vector<double> beepTimes(const RecordingClient& core) {
    const std::vector<float> samples = recordedFirstChannel(core);
    std::vector<double> times;
    std::int64_t lastLoud = -Rate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 0.1f) {
            if (std::int64_t(i) - lastLoud > Rate / 2) {
                times.push_back(double(i) / Rate);
            }
            lastLoud = std::int64_t(i);
        }
    }
    return times;
}

// Empty when every flash has its beep within the limit and none is missing; else what is wrong.
QString syncProblem(const RecordingClient& core, int expected, double limit) {
    const auto flashes = flashTimes(core);
    const auto beeps = beepTimes(core);
    QString seen;
    for (std::size_t i = 0; i < std::max(flashes.size(), beeps.size()); ++i) {
        seen += QStringLiteral(" %1/%2")
                    .arg(i < flashes.size() ? flashes[i] : -1)
                    .arg(i < beeps.size() ? beeps[i] : -1);
    }
    if (int(flashes.size()) != expected || int(beeps.size()) != expected) {
        return QStringLiteral("%1 flashes and %2 beeps, not %3 each:%4")
            .arg(flashes.size())
            .arg(beeps.size())
            .arg(expected)
            .arg(seen);
    }
    for (std::size_t i = 0; i < flashes.size(); ++i) {
        if (std::fabs(flashes[i] - beeps[i]) > limit) {
            return QStringLiteral("marker %1 apart by %2 s:%3").arg(i).arg(flashes[i] - beeps[i]).arg(seen);
        }
    }
    return {};
}

// Empty when there are the expected flashes and each has a beep within the limit; flashes may be missing
// where the picture paused, beeps never are.
QString flashesOnBeeps(const RecordingClient& core, int expected, double limit) {
    const auto flashes = flashTimes(core);
    const auto beeps = beepTimes(core);
    QString seen;
    for (const double flash : flashes) {
        seen += QStringLiteral(" %1").arg(flash);
    }
    if (int(flashes.size()) != expected) {
        return QStringLiteral("%1 flashes, not %2:%3").arg(flashes.size()).arg(expected).arg(seen);
    }
    for (const double flash : flashes) {
        const bool met = std::any_of(beeps.begin(), beeps.end(),
                                     [&](double beep) { return std::fabs(flash - beep) <= limit; });
        if (!met) {
            return QStringLiteral("no beep within %1 s of the flash at %2 s:%3")
                .arg(limit)
                .arg(flash)
                .arg(seen);
        }
    }
    return {};
}

std::size_t distinctPictures(const RecordingClient& core) {
    std::set<std::uint64_t> pictures;
    for (const auto& write : core.video) {
        pictures.insert(write.fingerprint);
    }
    return pictures.size();
}

} // namespace

class TimingTest : public QObject, PipelineFolders {
    Q_OBJECT

    // One recording of flashes and beeps as a transport stream with AAC, starting at the given time.
    QString recording(const QString& name, double seconds, double offset) {
        return fixtures->make(name,
                              flashes25(seconds) + beeps48k(seconds) + FastVideo +
                                  QStringList{"-c:a", "aac", "-output_ts_offset", QString::number(offset)});
    }

private slots:
    void initTestCase() { QVERIFY(ready()); }
    void cleanup() { emptyOutput(); }

    // Every third frame repeats its predecessor's slot and leaves the next one empty: each frame one slot
    // late takes that free slot, so nothing is dropped, nothing repeated and nothing moves by more than a
    // frame.
    void jitteredTimestampsKeepEveryFrame() {
        const QString input =
            fixtures->make("jitter.mkv", flashes25(10) + beeps48k(10) +
                                             QStringList{"-filter:v", "setpts='N-eq(mod(N,3),2)'",
                                                         "-fps_mode", "passthrough"} +
                                             FastVideo + QStringList{"-c:a", "pcm_s16le"});
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.core->video.size(), std::size_t(250));
        QVERIFY(contiguous(*r.core));
        QCOMPARE(distinctPictures(*r.core), std::size_t(250));
        QVERIFY(r.core->logsWith("video frames of").empty());
        const QString problem = syncProblem(*r.core, 10, FrameSeconds + 0.001);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A frame late by one slot takes the free slot once; a second late frame right after it is dropped, so
    // that a stream with one frame too many does not stay a frame behind its sound.
    void twoFramesInOneSlotDropTheSecond() {
        const QString input =
            fixtures->make("crowded.mkv", flashes25(2) +
                                              QStringList{"-filter:v", "setpts='N-eq(N,20)-eq(N,21)'",
                                                          "-fps_mode", "passthrough"} +
                                              FastVideo);
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.core->video.size(), std::size_t(50));
        QVERIFY(contiguous(*r.core));
        QCOMPARE(r.core->logsWith("repeated 1 and dropped 1 video frames").size(), std::size_t(1));
    }

    // Audio that starts before the first picture is kept; the first picture is shown until the video starts.
    // Less than a frame of lead (AAC priming) changes nothing.
    void audioLeadingThePicture_data() {
        QTest::addColumn<double>("lead");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("trimmed");
        QTest::newRow("2 s") << 2.0 << 50 << 0;
        QTest::newRow("21 ms") << 0.021 << 0 << 1008;
    }

    void audioLeadingThePicture() {
        QFETCH(double, lead);
        QFETCH(int, repeats);
        QFETCH(int, trimmed);
        // The sound starts lead seconds before the picture; the muxer moves both up to start at 0.
        const QString input =
            fixtures->make(QStringLiteral("lead%1.mkv").arg(lead),
                           flashes25(3) + QStringList{"-itsoffset", QString::number(-lead)} +
                               beeps48k(3 + lead, lead) + FastVideo + QStringList{"-c:a", "pcm_s16le"});
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.core->video.size(), std::size_t(75 + repeats));
        QVERIFY(contiguous(*r.core));
        for (int i = 0; i < repeats; ++i) {
            QCOMPARE(r.core->video[std::size_t(i)].fingerprint,
                     r.core->video[std::size_t(repeats)].fingerprint);
        }
        QCOMPARE(r.core->audioBytes() / 2, std::int64_t(std::llround((3 + lead) * Rate)) - trimmed);
        // The beeps of the lead are there, and the flashes meet the beeps that were recorded with them.
        const auto beeps = beepTimes(*r.core);
        QCOMPARE(int(beeps.size()), repeats > 0 ? 5 : 3);
        const auto flashes = flashTimes(*r.core);
        QCOMPARE(flashes.size(), std::size_t(3));
        for (std::size_t i = 0; i < flashes.size(); ++i) {
            const double beep = beeps[beeps.size() - 3 + i];
            QVERIFY2(std::fabs(flashes[i] - beep) <= FrameSeconds,
                     qPrintable(QStringLiteral("flash %1 s, beep %2 s").arg(flashes[i]).arg(beep)));
        }
    }

    // Two recordings joined in a transport stream with AAC sound: the sound follows the picture's shift to
    // the sample, so the second recording is as much in sync as the first.
    void joinedTransportStreamsStayInSync_data() {
        QTest::addColumn<double>("secondOffset");
        QTest::newRow("forward by a minute") << 64.0;
        QTest::newRow("back to the start") << 1.4;
    }

    void joinedTransportStreamsStayInSync() {
        QFETCH(double, secondOffset);
        const QString first = recording("join-first.ts", 3, 1.4);
        const QString second =
            recording(QStringLiteral("join-second%1.ts").arg(secondOffset), 3, secondOffset);
        const QString input =
            fixtures->concatenate(QStringLiteral("joined%1.ts").arg(secondOffset), {first, second});
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.core->logsWith("Video timestamp jump by").size(), std::size_t(1));
        const auto audioJumps = r.core->logsWith("Audio timestamp jump by");
        QCOMPARE(audioJumps.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(audioJumps[0]).contains("shifted as the video"),
                 audioJumps[0].c_str());
        QVERIFY2(r.core->video.size() >= 149 && r.core->video.size() <= 151,
                 qPrintable(QString::number(r.core->video.size())));
        QVERIFY(contiguous(*r.core));
        // AAC's priming and padding are a few milliseconds; a third of a frame left over would be far more.
        const QString problem = syncProblem(*r.core, 6, 0.004);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A screen recorder's pauses: frames until 0.96 s, then single frames at 2.00, 2.48, 3.00, 3.48, 4.00 and
    // 4.48 s, continuous from 5 s (or, in the second pattern, until 6 s and then one last frame at 6.48 s).
    // Each single frame is followed in time by the next one, or by none, so none is a corrupted timestamp: in
    // a transport stream as in Matroska every flash meets its beep.
    void framesBetweenPausesStayWhereTheySay_data() {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("flashes");
        const QString continuous = "gte(n\\,125)";
        const QString lone = "between(n\\,125\\,149)+eq(n\\,162)";
        for (const QString container : {"mkv", "ts"}) {
            QTest::addRow("%s, continuous to the end", qPrintable(container))
                << container << continuous << 175 << 6;
            QTest::addRow("%s, a lone last frame", qPrintable(container)) << container << lone << 163 << 6;
        }
    }

    void framesBetweenPausesStayWhereTheySay() {
        QFETCH(QString, container);
        QFETCH(QString, ending);
        QFETCH(int, frames);
        QFETCH(int, flashes);
        const QString name = QStringLiteral("paused%1").arg(frames);
        const QString paused =
            fixtures->make(name + ".mkv", flashes25(7) + beeps48k(7) +
                                              QStringList{"-filter:v",
                                                          "select='lt(n\\,25)+eq(n\\,50)+eq(n\\,62)+eq(n\\,"
                                                          "75)+eq(n\\,87)+eq(n\\,100)+eq(n\\,112)+" +
                                                              ending + "'",
                                                          "-fps_mode", "passthrough"} +
                                              FastVideo + QStringList{"-c:a", "aac"});
        QVERIFY(!paused.isEmpty());
        // The same streams, in a container whose timestamps may jump.
        const QString input =
            container == "mkv"
                ? paused
                : fixtures->make(name + ".ts", {"-i", paused, "-c", "copy", "-output_ts_offset", "1.4"});
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QVERIFY(r.core->logsWith("placed in sequence").empty());
        QVERIFY(r.core->logsWith("timestamp jump").empty());
        QVERIFY2(std::abs(int(r.core->video.size()) - frames) <= 1,
                 qPrintable(QString::number(r.core->video.size())));
        QVERIFY(contiguous(*r.core));
        // The flashes of 2.48, 3.48 and 4.48 s are single frames (and that of 6.48 s in the second pattern);
        // that of 1.48 s was never recorded.
        const QString problem = flashesOnBeeps(*r.core, flashes, FrameSeconds);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A damaged Ogg: the Vorbis stream starts 4.1 s before the pictures, and four of every seven of its
    // packets are cut short and garbled. Repair keeps the file's own timeline: the sound written does not run
    // past what the input's timestamps span.
    void damagedOggKeepsItsSpan() {
        const QString clean = fixtures->make(
            "clean.ogg", QStringList{"-itsoffset", "4.1"} + flashes25(8) + beeps48k(12.1, 4.1) +
                             QStringList{"-c:v", "libtheora", "-c:a", "libvorbis"});
        QVERIFY(!clean.isEmpty());
        const QString input = fixtures->remux(
            "damaged.ogg", clean, "ogg", [](AVPacket* packet, const AVStream* stream, long n) {
                if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || n < 3) {
                    return;
                }
                if (n % 7 < 4) {
                    // Cut short and garbled: undecodable.
                    packet->size = std::min(packet->size, 5);
                    std::fill(packet->data, packet->data + packet->size, std::uint8_t(n * 37));
                }
            });
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QVERIFY(r.core->logsWith("could not be decoded").size() == 1);
        // Without the guard, repair wrote 35 s of sound, most of it silence. What the garbled packets'
        // timestamps leave is at least half of it.
        const double audioSeconds = double(recordedFirstChannel(*r.core).size()) / Rate;
        QVERIFY2(audioSeconds >= 6 && audioSeconds <= 12.1 + 0.5 + 0.05,
                 qPrintable(QString::number(audioSeconds)));
        QVERIFY2(r.core->video.size() >= 301 && r.core->video.size() <= 304,
                 qPrintable(QString::number(r.core->video.size())));
        QVERIFY(contiguous(*r.core));
        QCOMPARE(r.core->logsWith("lies beyond the input's span").size(), std::size_t(1));
    }

    // One PTS of each stream moved by 0.2 s, as a bit error in a broadcast capture does: the next frame does
    // not follow it, so the timeline stays and the frame is placed in sequence.
    void singleCorruptedTimestampsInATransportStream() {
        const QString clean = recording("clean.ts", 5, 1.4);
        const QString input = fixtures->remux(
            "corrupted.ts", clean, "mpegts", [](AVPacket* packet, const AVStream* stream, long n) {
                const std::int64_t step = av_rescale_q(200000, AV_TIME_BASE_Q, stream->time_base);
                // Video: the flash of second 2. Audio: the AAC frame where the beep of second 3 begins.
                const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
                if ((video && n == 62) || (!video && n == 164)) {
                    packet->pts += step;
                }
            });
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, QString());
        QVERIFY(r.core->logsWith("timestamp jump").empty());
        QCOMPARE(r.core->logsWith("Video timestamp off by 5 frames at frame 62").size(), std::size_t(1));
        QCOMPARE(r.core->logsWith("Audio timestamp off by 9600 samples").size(), std::size_t(1));
        QCOMPARE(r.core->video.size(), std::size_t(125));
        QVERIFY(contiguous(*r.core));
        QCOMPARE(distinctPictures(*r.core), std::size_t(125));
        const QString problem = syncProblem(*r.core, 5, 0.004);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    // A WMV's time base of 1 ms read as 1000 fps: beyond the limit, the rate that the frames' timestamps show
    // is taken and said; a single frame shows none, and the item is refused.
    void nominalRateBeyondTheLimit_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("error");
        QTest::newRow("two frames 1 s apart") << 2 << QString();
        QTest::newRow("a single frame")
            << 1
            << QStringLiteral("The input asks for a frame rate of 1000 fps; Orvanta encodes at most 300 fps");
    }

    void nominalRateBeyondTheLimit() {
        QFETCH(int, frames);
        QFETCH(QString, error);
        const QString input = fixtures->make(QStringLiteral("slow%1.wmv").arg(frames),
                                             {"-f", "lavfi", "-t", QString::number(frames), "-i",
                                              "testsrc2=size=160x120:rate=1", "-c:v", "wmv2"});
        QVERIFY(!input.isEmpty());
        const PipelineRun r = run(input);
        QCOMPARE(r.error, error);
        if (!error.isEmpty()) {
            return;
        }
        QCOMPARE(r.core->logsWith("The input states 1000 fps, but its timestamps show 1 fps").size(),
                 std::size_t(1));
        const auto& track = r.core->record.tracks.at(0);
        QCOMPARE(std::get<std::int64_t>(track.at("timebase_num")), std::int64_t(1));
        QCOMPARE(std::get<std::int64_t>(track.at("timebase_den")), std::int64_t(1));
        QCOMPARE(r.core->video.size(), std::size_t(2));
        QVERIFY(contiguous(*r.core));
        QCOMPARE(distinctPictures(*r.core), std::size_t(2));
    }
};

QTEST_GUILESS_MAIN(TimingTest)
#include "TimingTest.moc"

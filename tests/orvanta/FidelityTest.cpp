// What the item pipeline and the reference core make of the pictures that cameras, phones and broadcasts
// record: colour range, fields and sizes of the written files, read back and decoded.
#include "engine/Fixtures.h"

#include "MediaProbe.h"
#include "access/CoreLoader.h"
#include "engine/BatchProcessor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#ifndef REFCORE_HOME
#error "REFCORE_HOME must name the folder of the built reference core"
#endif

namespace {

// initTestCase writes this text to the scenes.json that the core loads, and the tests pick a scene
// by its name. "lossless" has qp 0 so that pictures can be compared value by value, "m4a" has no
// video encoder at all, and "refused" carries an option that the encoder does not know, so that
// its session cannot open.
const char* const Scenes = R"json({ "version": 1, "scenes": [
  { "name": "h264", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "pixelFormat": "yuv420p",
      "options": { "preset": "ultrafast" } },
    { "type": "audioEncoder", "id": "a", "codec": "aac" },
    { "type": "output", "container": "matroska", "extension": "mkv", "video": "v", "audio": "a" } ] },
  { "name": "lossless", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "pixelFormat": "yuv420p",
      "options": { "preset": "ultrafast", "qp": "0" } },
    { "type": "output", "container": "matroska", "extension": "mkv", "video": "v" } ] },
  { "name": "m4a", "nodes": [
    { "type": "audioEncoder", "id": "a", "codec": "aac" },
    { "type": "output", "container": "ipod", "extension": "m4a", "audio": "a" } ] },
  { "name": "refused", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "no-such-option": "1" } },
    { "type": "output", "container": "matroska", "extension": "mkv", "video": "v" } ] } ] })json";

// The first decoded picture of a file's video, as 8-bit luma rows, and how its fields were coded.
struct Luma {
    // A size of 0 and an empty y mean that no picture could be decoded. Callers have to check for
    // that before they call at().
    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool topFirst = false;
    std::vector<std::uint8_t> y;
    // Rows lie one after another without padding: in a picture 160 wide, x 80 in row 60 is element
    // 60 * 160 + 80 = 9680. There is no range check.
    int at(int x, int row) const { return y[std::size_t(row) * std::size_t(width) + std::size_t(x)]; }
};

// Opens the file with FFmpeg directly rather than through the core, so that the written pictures
// are judged independently of the code that made them. Each failure returns the empty Luma. The
// luma plane is read as one byte per sample, which suits the 8-bit formats used here and no deeper
// ones.
Luma firstPicture(const QString& path) {
    Luma luma;
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input leaves no context behind, so this return has nothing to
    // release.
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return luma;
    }
    FFmpeg::InputFormat input(raw);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (avformat_find_stream_info(input.get(), nullptr) < 0 || index < 0) {
        return luma;
    }
    const AVCodecParameters* parameters = input->streams[index]->codecpar;
    FFmpeg::CodecContext decoder(avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id)));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
        avcodec_open2(decoder.get(), nullptr, nullptr) < 0) {
        return luma;
    }
    FFmpeg::Packet packet(av_packet_alloc());
    FFmpeg::Frame frame(av_frame_alloc());
    bool done = false;
    // One packet need not give a picture: a decoder may ask for more input first, and then receive
    // fails and the loop reads on. Packets of other streams, such as the sound, are skipped.
    while (!done && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
            done = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
        }
        // av_read_frame hands over a new reference with each packet, so it is dropped in every
        // round, also for packets that were not decoded.
        av_packet_unref(packet.get());
    }
    // The file may end while the decoder still holds its pictures back, for example to put them in
    // display order. A null packet starts draining and makes it give them out.
    if (!done) {
        avcodec_send_packet(decoder.get(), nullptr);
        done = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
    }
    if (done) {
        luma.width = frame->width;
        luma.height = frame->height;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
        // Newer libavutil versions keep both facts as bits in flags; the other branch reads the
        // separate fields of older ones.
        luma.interlaced = frame->flags & AV_FRAME_FLAG_INTERLACED;
        luma.topFirst = frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
        luma.interlaced = frame->interlaced_frame;
        luma.topFirst = frame->top_field_first;
#endif
        for (int row = 0; row < frame->height; ++row) {
            // linesize is the distance between rows in memory and may exceed the width because of
            // alignment. Only width bytes of each row are copied, which gives the unpadded layout
            // that at() counts on.
            const std::uint8_t* line = frame->data[0] + std::ptrdiff_t(row) * frame->linesize[0];
            luma.y.insert(luma.y.end(), line, line + frame->width);
        }
    }
    return luma;
}

} // namespace

// All tests share one client and one work folder. A test makes its input with Fixtures, sends it
// through convert() and then reads the result back, with probeMedia for what the file declares and
// with firstPicture for what its samples hold.
class FidelityTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    std::unique_ptr<Fixtures> fixtures;
    // Declared before client: members are destroyed in reverse order, so the client would go first
    // even if cleanupTestCase had not run.
    CoreAccess::ClientFactory factory;
    std::shared_ptr<QuorvexPro::IClient> client;

    QString dataFolder() const { return QDir(work.path()).filePath("data"); }

    // Runs one item with the reference core, as the window and the command line do; the output file's path,
    // or empty with the item's text in failure.
    QString convert(const QString& scene, const QString& input, QString* failure = nullptr,
                    const QString& extension = "mkv") {
        // The expected name is the input's base name with the scene's extension: black.mkv becomes
        // out/black.mkv. For a scene that writes another type the caller has to pass the matching
        // extension.
        const QString outputs = QDir(work.path()).filePath("out");
        const QString output = QDir(outputs).filePath(QFileInfo(input).completeBaseName() + "." + extension);
        // An output left by an earlier data row must not pass for the result of this one.
        QFile::remove(output);
        QDir().mkpath(outputs);
        QuorvexPro::SceneList scenes;
        if (client->sceneStore()->loadScenes(scenes) != 0) {
            return {};
        }
        Orvanta::QueueItem item;
        item.number = 1;
        item.filePath = input;
        item.fileName = QFileInfo(input).fileName();
        item.sceneName = scene;
        // A name that matches no scene leaves item.scene unset; nothing here reports that.
        for (const auto& candidate : scenes) {
            if (candidate->name == scene.toStdString()) {
                item.scene = candidate;
            }
        }
        item.outputDirectory = outputs;
        Orvanta::BatchProcessor processor(client);
        QString error;
        QString completed;
        // Connected without a context object, the lambdas run directly when the signal is emitted.
        // No event loop is needed for the texts to arrive.
        QObject::connect(&processor, &Orvanta::BatchProcessor::itemFailed,
                         [&](int, const QString& text) { error = text; });
        QObject::connect(&processor, &Orvanta::BatchProcessor::itemCompleted,
                         [&](int, const QString& path) { completed = path; });
        const int result = processor.runItem(item, QString(), 0, nullptr, std::nullopt);
        if (failure) {
            *failure = error;
        }
        // The warning puts the item's own text into the test log, since most callers only see that
        // the path is empty.
        if (result != 0) {
            qWarning("%s: %s", qPrintable(input), qPrintable(error));
            return {};
        }
        // Success alone is not enough: the path that the processor reported must also be the one
        // worked out above.
        return completed == output ? output : QString();
    }

private slots:
    void initTestCase() {
        // FFmpeg's own messages would otherwise mix with the test's output.
        av_log_set_level(AV_LOG_QUIET);
        QVERIFY(work.isValid());
        QDir().mkpath(QDir(dataFolder()).filePath("QuorvexPro"));
        QFile scenes(QDir(dataFolder()).filePath("QuorvexPro/scenes.json"));
        QVERIFY(scenes.open(QIODevice::WriteOnly));
        scenes.write(Scenes);
        // Closing writes out what is still buffered, so that the core finds the whole text when it
        // loads the scenes.
        scenes.close();
        // The core keeps its log and finds its scenes there.
        qputenv("LOCALAPPDATA", dataFolder().toUtf8());
        factory = CoreAccess::createCoreFactory(REFCORE_HOME);
        client = factory();
        // Only a negative result is a failure; init may also return a positive number.
        QVERIFY(client && client->init({}) >= 0);
        QDir().mkpath(QDir(work.path()).filePath("fixtures"));
        fixtures = std::make_unique<Fixtures>(QDir(work.path()).filePath("fixtures"));
    }

    void cleanupTestCase() {
        // The client goes before the factory, which may unload the library.
        client.reset();
        factory = nullptr;
    }

    // MJPEG is full range; the scene's yuv420p is limited: black must stay black, tagged as what it is.
    void fullRangeMjpegStaysBlack() {
        const QString input =
            fixtures->make("black.mkv", {"-f", "lavfi", "-t", "1", "-i", "color=black:size=160x120:rate=25",
                                         "-c:v", "mjpeg"});
        QVERIFY(!input.isEmpty());
        // Checks the fixture first: if the source were not tagged as full range ("pc"), the test
        // would pass without any conversion having taken place.
        QCOMPARE(probeMedia(input.toStdString()).video.colorRange, std::string("pc"));
        const QString output = convert("h264", input);
        QVERIFY(!output.isEmpty());
        const ProbedFile probed = probeMedia(output.toStdString());
        QCOMPARE(probed.video.format, std::string("yuv420p"));
        QCOMPARE(probed.video.colorRange, std::string("tv"));
        const Luma picture = firstPicture(output);
        QVERIFY(!picture.y.empty());
        // Black is 0 in full range and 16 in limited range. Samples copied without conversion
        // would stay near 0 and fail here, even with the right tag. The point is the middle of the
        // 160x120 picture, and the tolerance of 1 allows for lossy encoding.
        QVERIFY2(std::abs(picture.at(80, 60) - 16) <= 1, qPrintable(QString::number(picture.at(80, 60))));
    }

    // fields is the value for FFmpeg's setfield filter, order the name that the probe gives the
    // same order: "tt" has the top field first, "bb" the bottom field.
    void fieldOrderReachesTheOutput_data() {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("order");
        QTest::newRow("top field first") << "tff"
                                         << "tt";
        QTest::newRow("bottom field first") << "bff"
                                            << "bb";
    }

    void fieldOrderReachesTheOutput() {
        QFETCH(QString, fields);
        QFETCH(QString, order);
        // The order is part of the file name, so that the two rows do not share an input. The
        // filter only marks the pictures; the ildct and ilme flags make the encoder code them as
        // interlaced.
        const QString input =
            fixtures->make("interlaced-" + order + ".ts", {"-f",      "lavfi",
                                                           "-t",      "1",
                                                           "-i",      "testsrc2=size=160x120:rate=25",
                                                           "-f",      "lavfi",
                                                           "-t",      "1",
                                                           "-i",      "sine=frequency=440:sample_rate=48000",
                                                           "-vf",     "setfield=" + fields,
                                                           "-c:v",    "libx264",
                                                           "-preset", "ultrafast",
                                                           "-flags",  "+ildct+ilme",
                                                           "-c:a",    "aac"});
        QVERIFY(!input.isEmpty());
        const Luma source = firstPicture(input);
        // The source is checked before the conversion, so that a fixture without interlaced coding
        // is not blamed on the pipeline.
        QVERIFY(source.interlaced);
        QCOMPARE(source.topFirst, order == "tt");
        const QString output = convert("h264", input);
        QVERIFY(!output.isEmpty());
        const ProbedFile probed = probeMedia(output.toStdString());
        QCOMPARE(probed.video.fieldOrder, order.toStdString());
        // One second at 25 pictures a second: both fields of a picture stay in one packet, and
        // none is lost or doubled.
        QCOMPARE(probed.video.packets, 25L);
        // The order declared in the file and the one in the decoded picture can differ, so both
        // are checked.
        const Luma written = firstPicture(output);
        QVERIFY(written.interlaced);
        QCOMPARE(written.topFirst, order == "tt");
    }

    // x264 takes only even sizes in 4:2:0: the picture gets one more column or row, repeating its edge.
    void oddSizesArePaddedByTheirEdge_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("codedWidth");
        QTest::addColumn<int>("codedHeight");
        // The rows cover both sides odd, only the height and only the width. A side that is even
        // already must stay as it is, such as 640 in the second row and 72 in the third.
        QTest::newRow("161x121") << 161 << 121 << 162 << 122;
        QTest::newRow("640x465") << 640 << 465 << 640 << 466;
        QTest::newRow("97x72") << 97 << 72 << 98 << 72;
    }

    void oddSizesArePaddedByTheirEdge() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, codedWidth);
        QFETCH(int, codedHeight);
        const QString name = QStringLiteral("odd%1x%2.nut").arg(width).arg(height);
        // FFV1 is lossless and takes odd sizes, so the source keeps the exact samples that the
        // output is compared with. The format is yuv420p already, which leaves the pipeline no
        // reason to change the luma.
        const QString input = fixtures->make(
            name, {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=640x480:rate=25", "-vf",
                   QStringLiteral("scale=%1:%2,format=yuv420p").arg(width).arg(height), "-c:v", "ffv1"});
        QVERIFY(!input.isEmpty());
        const QString output = convert("lossless", input);
        QVERIFY(!output.isEmpty());
        const ProbedFile probed = probeMedia(output.toStdString());
        QCOMPARE(probed.video.width, codedWidth);
        QCOMPARE(probed.video.height, codedHeight);
        QCOMPARE(probed.video.packets, 25L);
        const Luma source = firstPicture(input);
        const Luma written = firstPicture(output);
        QCOMPARE(written.width, codedWidth);
        // The whole picture is there, unchanged, and the added lines repeat its last column and row.
        for (int row = 0; row < codedHeight; ++row) {
            for (int x = 0; x < codedWidth; ++x) {
                // The clamp gives the edge sample for the added lines. For 161x121, x runs to 161
                // and row to 121, and the corner (161,121) is compared with the source's
                // (160,120). Inside the source both coordinates stay unchanged.
                const int expected = source.at(std::min(x, width - 1), std::min(row, height - 1));
                if (written.at(x, row) != expected) {
                    QFAIL(qPrintable(QStringLiteral("luma at %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(row)
                                         .arg(written.at(x, row))
                                         .arg(expected)));
                }
            }
        }
    }

    // Sound that starts 2 s before the picture is kept, also when only the sound is extracted.
    void soundBeforeThePictureIsKept_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<long>("pictures");
        // The source has 3 s of pictures, which is 75 at 25 a second, but the sound lasts 5 s. The
        // 125 expected pictures fill all 5 s, so the 2 s of sound before the first picture are
        // covered as well.
        QTest::newRow("video scene") << "h264"
                                     << "mkv" << 125L;
        QTest::newRow("audio-only scene") << "m4a"
                                          << "m4a" << 0L;
    }

    void soundBeforeThePictureIsKept() {
        QFETCH(QString, scene);
        QFETCH(QString, extension);
        QFETCH(long, pictures);
        // -itsoffset applies to the input that follows it, here the sound: it runs from -2 s to 3
        // s while the pictures run from 0 s to 3 s.
        const QString input =
            fixtures->make("soundfirst.mkv", {"-f",         "lavfi",
                                              "-t",         "3",
                                              "-i",         "testsrc2=size=160x120:rate=25",
                                              "-itsoffset", "-2",
                                              "-f",         "lavfi",
                                              "-t",         "5",
                                              "-i",         "sine=frequency=440:sample_rate=48000",
                                              "-c:v",       "libx264",
                                              "-preset",    "ultrafast",
                                              "-c:a",       "pcm_s16le"});
        QVERIFY(!input.isEmpty());
        const QString output = convert(scene, input, nullptr, extension);
        QVERIFY(!output.isEmpty());
        const ProbedFile probed = probeMedia(output.toStdString());
        QVERIFY(probed.opened);
        QCOMPARE(probed.video.packets, pictures);
        // If the sound before the first picture were cut, about 3 s would be left. The small
        // margin below 5 s allows for rounding to whole encoder frames.
        QVERIFY2(probed.audio.durationSeconds > 4.95,
                 qPrintable(QString::number(probed.audio.durationSeconds)));
    }

    // Ten samples at 1234 Hz are shorter than the encoder's resampler filter: they are padded so that the
    // output still has the sound, in one encoder frame.
    void aFewSamplesReachTheOutput() {
        // The sine source has no end of its own; atrim stops it after 10 samples, which at 1234 Hz
        // last about 8 ms.
        const QString input =
            fixtures->make("ten.wav", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=1234", "-af",
                                       "atrim=end_sample=10", "-c:a", "pcm_s16le"});
        QVERIFY(!input.isEmpty());
        const QString output = convert("m4a", input, nullptr, "m4a");
        QVERIFY(!output.isEmpty());
        const ProbedFile probed = probeMedia(output.toStdString());
        QVERIFY(probed.audio.present);
        QCOMPARE(probed.audio.codec, std::string("aac"));
        QVERIFY2(probed.audio.packets >= 1, qPrintable(QString::number(probed.audio.packets)));
        QVERIFY(probed.audio.durationSeconds > 0);
    }

    // The core's interface has no text for a refused session: the item names the number and the log folder.
    void refusedSessionSaysWhereToLook() {
        const QString input = fixtures->make(
            "short.mkv", {"-f", "lavfi", "-t", "1", "-i", "testsrc2=size=160x120:rate=25", "-c:v", "ffv1"});
        QVERIFY(!input.isEmpty());
        QString text;
        // An empty path is the expected result here, and text then holds what itemFailed reported.
        QVERIFY(convert("refused", input, &text).isEmpty());
        const QString logs = QDir::toNativeSeparators(QDir(dataFolder()).filePath("QuorvexPro/logs"));
        // Anchored at both ends, so the text may hold nothing else. The error number may be
        // followed by a reason in brackets, and the folder is escaped because a path can contain
        // characters with a meaning in a pattern, such as the dot.
        const QRegularExpression expected(
            "^Failed to open encoding session \\(error -\\d+(: [^)]+)?\\); the core's log in \"" +
            QRegularExpression::escape(logs) + "\" says why$");
        QVERIFY2(text.contains(expected), qPrintable(text));
        // The message sends the user to this folder, so a log file must really be there.
        QVERIFY(!QDir(logs).entryList({"*.log"}, QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(FidelityTest)
#include "FidelityTest.moc"

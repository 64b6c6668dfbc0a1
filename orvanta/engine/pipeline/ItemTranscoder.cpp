/*
 * Drives one item from its file to a closed core session. run() checks the scene and the plan,
 * tells the core the scene, opens the input and its decoders, feeds them packet by packet, drains
 * them and closes the session. The transcoder owns the input and the decoders; a TranscodeState
 * local to run() borrows them and carries counters and callbacks between the steps. The steps that
 * can fail return a Status, and the first failure ends the run with the guard still armed. Stop is
 * polled between packets and, through FFmpeg's interrupt callback, inside a read that waits.
 */
#include "pipeline/ItemTranscoder.h"

#include "engine/LogCapture.h"
#include "engine/NativeFileName.h"
#include "pipeline/AudioTiming.h"
#include "pipeline/Decoding.h"
#include "pipeline/InputEnd.h"
#include "pipeline/RepairLimits.h"
#include "pipeline/StreamChoice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace Orvanta {
namespace {

constexpr int ReadRetryMs = 10;
constexpr qint64 ThroughputInterval = 250; // ms

// FFmpeg asks this while it opens, probes and reads the input, so that Stop also ends a read that waits.
int interruptRequested(void* opaque) {
    // The pointer leads to the transcoder's stopRequested member. That member is declared before
    // input and so destroyed after it; keep that order, as closing the input may still ask here.
    const auto& stop = *static_cast<const std::function<bool()>*>(opaque);
    return stop && stop() ? 1 : 0;
}

// Only a regular file is read: a FIFO or a device would block the batch or never end.
Status checkInputKind(const QString& filePath) {
#ifdef Q_OS_WIN
    const std::filesystem::path path(filePath.toStdWString());
#else
    // Elsewhere the path is made from the same native bytes that openInput() hands to FFmpeg, so
    // the check and the open name the same file.
    const std::filesystem::path path(nativeFileName(filePath).toStdString());
#endif
    std::error_code error;
    // status() follows symbolic links, so a link to a regular file passes. With the error_code
    // overload a missing or unreachable file does not throw; it takes the branch below with the
    // system's own text.
    const auto status = std::filesystem::status(path, error);
    QString problem;
    if (error) {
        problem = QString::fromLocal8Bit(error.message().c_str());
    } else {
        switch (status.type()) {
        case std::filesystem::file_type::regular:
            return {};
        case std::filesystem::file_type::directory:
            problem = QStringLiteral("it is a folder, not a regular file");
            break;
        case std::filesystem::file_type::fifo:
            problem = QStringLiteral("it is a named pipe, not a regular file");
            break;
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            problem = QStringLiteral("it is a device, not a regular file");
            break;
        // Sockets, for example, end here.
        default:
            problem = QStringLiteral("it is not a regular file");
        }
    }
    return Status::failure(AVERROR(EINVAL), QStringLiteral("Cannot open input file (%1)").arg(problem));
}

// Runs in place of FFmpeg's own buffer callback and may be called from a frame thread, hence the
// atomic. A 20000x10000 picture is stored as 20000 << 32 | 10000, which finishInput() takes apart
// again; the unsigned cast keeps the height out of the upper half. A later refusal overwrites an
// earlier one.
int refusePictureBeyondLimit(AVCodecContext* decoder, AVFrame* frame, int flags) {
    if (!RepairLimits::checkPictureSize(frame->width, frame->height).ok()) {
        auto* refused = static_cast<std::atomic<std::int64_t>*>(decoder->opaque);
        refused->store((std::int64_t(frame->width) << 32) | std::uint32_t(frame->height));
        return AVERROR(EINVAL);
    }
    // Pictures within the limit get their buffers the way they would without this callback.
    return avcodec_default_get_buffer2(decoder, frame, flags);
}

} // namespace

// Item and client are kept as references, so both must outlive the transcoder. Budget, events and
// the stop function are its own copies.
ItemTranscoder::ItemTranscoder(const QueueItem& queueItem, QuorvexPro::IClient& coreClient,
                               ThreadBudget itemBudget, ItemEvents itemEvents, std::function<bool()> stop)
    : item(queueItem)
    , client(coreClient)
    , budget(itemBudget)
    , events(std::move(itemEvents))
    , stopRequested(std::move(stop)) {}

// Must pass before anything else in run(): the later steps dereference item.scene without asking
// again. The scene's name is used only to tell a scene that is gone from one that was not set.
Status ItemTranscoder::checkScene() const {
    if (!item.scene) {
        return Status::failure(
            AVERROR(EINVAL), item.sceneName.isEmpty()
                                 ? QStringLiteral("Invalid scene configuration")
                                 : QStringLiteral("Scene \"%1\" does not exist anymore").arg(item.sceneName));
    }
    if (item.scene->nodes.empty()) {
        return Status::failure(AVERROR(EINVAL), QStringLiteral("Invalid scene configuration"));
    }
    return {};
}

Status ItemTranscoder::preparePlan(const QString& defaultOutputDirectory, ItemOutputPlan& plan) const {
    if (plan.made) {
        // A plan made ahead of the batch: its placeholders may have been taken over since.
        if (plan.status.ok()) {
            // The result is written back into the caller's plan, so its status and the one
            // returned agree.
            plan.status = plan.checkClaims();
        }
    } else {
        QSet<QString> reserved;
        // The item's own directory wins over the default one.
        const QString directory =
            item.outputDirectory.isEmpty() ? defaultOutputDirectory : item.outputDirectory;
        plan = ItemOutputPlan::make(item.filePath, item.scene, directory, reserved);
    }
    return plan.status;
}

// Opens and probes the input; on success the context belongs to the input member. A failure while
// Stop is requested counts as cancelled, because the interrupted call returns an error like a
// broken file does.
Status ItemTranscoder::openInput() {
    if (Status status = checkInputKind(item.filePath); !status.ok()) {
        return status;
    }
    // Allocated by hand, because the interrupt callback has to be in place before
    // avformat_open_input() starts to read.
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        return Status::outOfMemory();
    }
    context->interrupt_callback = {interruptRequested, &stopRequested};
    int result = avformat_open_input(&context, nativeFileName(item.filePath).constData(), nullptr, nullptr);
    if (result < 0) {
        return stopRequested()
                   ? Status::cancelled()
                   : Status::failure(result,
                                     QStringLiteral("Cannot open input file (%1)").arg(ffmpegError(result)));
    }
    // Taken over only now: avformat_open_input() frees a context it was given when it fails, so
    // owning it earlier would free it twice.
    input.reset(context);
    // Probing decodes: no probe may allocate a picture beyond the size limit.
    std::vector<AVDictionary*> options(input->nb_streams, nullptr);
    // avformat_find_stream_info() takes one dictionary per stream, in stream order, so the array
    // is as long as the stream list is at this point.
    for (AVDictionary*& streamOptions : options) {
        av_dict_set_int(&streamOptions, "max_pixels", RepairLimits::MaxPicturePixels, 0);
    }
    result = avformat_find_stream_info(input.get(), options.data());
    // FFmpeg leaves the entries it did not use in the dictionaries, so they are freed before the
    // result is looked at, on failure as well.
    for (AVDictionary*& streamOptions : options) {
        av_dict_free(&streamOptions);
    }
    if (result < 0) {
        return stopRequested()
                   ? Status::cancelled()
                   : Status::failure(result,
                                     QStringLiteral("Cannot find stream info (%1)").arg(ffmpegError(result)));
    }
    return {};
}

// The chosen pointers refer to streams inside the input context and are valid only as long as it
// is open. Either may stay null, which the later steps read as a kind of stream this item does not
// have.
Status ItemTranscoder::chooseStreams() {
    const Result<StreamChoice> choice = StreamChoice::choose(input.get(), *item.scene);
    if (!choice.ok()) {
        return choice.status();
    }
    videoStream = choice.value().video;
    audioStream = choice.value().audio;
    unusedStream = choice.value().unused;
    logLine(client, choice.value().text);
    return {};
}

// Sets up one decoder in the order FFmpeg needs: the stream's parameters first, then time base,
// threads and callbacks, and avcodec_open2() last, since threads are started from the settings
// found there. The kind only words the messages.
Status ItemTranscoder::openDecoder(AVStream* stream, FFmpeg::CodecContext& decoder, const char* kind) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        return Status::failure(AVERROR_DECODER_NOT_FOUND,
                               QStringLiteral("No decoder found for %1 stream").arg(QLatin1String(kind)));
    }
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder) {
        return Status::failure(AVERROR(ENOMEM),
                               QStringLiteral("Cannot set up the %1 decoder").arg(QLatin1String(kind)));
    }
    if (const int result = avcodec_parameters_to_context(decoder.get(), stream->codecpar); result < 0) {
        return Status::failure(result,
                               QStringLiteral("Cannot set up the %1 decoder").arg(QLatin1String(kind)));
    }
    // Lets the decoder interpret packet timestamps and durations in the stream's own unit.
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = StreamChoice::decoderThreads(codec->id, budget.decoderThreads);
    // decoderThreads() may grant less than the budget for a codec; the log then says why decoding
    // is slower than the budget allows.
    if (decoder->thread_count < budget.decoderThreads) {
        logLine(client,
                QStringLiteral("Decoding %1 with one thread: its threaded decoder is not deterministic")
                    .arg(QLatin1String(codec->name)));
    }
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Pictures beyond the limit are refused before their buffers exist, and their size is kept for the
        // error.
        decoder->opaque = &refusedPicture;
        decoder->get_buffer2 = refusePictureBeyondLimit;
#if FF_API_THREAD_SAFE_CALLBACKS
        // The callback only stores to an atomic; saying so keeps FFmpeg from warning on every frame-threaded
        // open.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        decoder->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    }
    // Its frame threads log from threads of FFmpeg's own.
    LogCapture::adopt(decoder.get());
    if (const int result = avcodec_open2(decoder.get(), codec, nullptr); result < 0) {
        return Status::failure(result, QStringLiteral("Cannot open %1 decoder").arg(QLatin1String(kind)));
    }
    return {};
}

// The order is fixed: streams can be chosen only from a probed input, and decoders opened only for
// chosen streams. Each step is skipped once an earlier one has failed, so the first failure is the
// one returned.
Status ItemTranscoder::openDecoders() {
    Status status = openInput();
    if (status.ok()) {
        status = chooseStreams();
    }
    if (status.ok() && videoStream) {
        status = openDecoder(videoStream, videoDecoder, "video");
    }
    if (status.ok() && audioStream) {
        status = openDecoder(audioStream, audioDecoder, "audio");
    }
    return status;
}

// Reads until the end of the input, a failure or Stop. Packets are decoded as they come, one at a
// time, so the two streams advance in the file's own interleaving. A normal return means only that
// the input is read; frames may still sit in the decoders until finishInput().
Status ItemTranscoder::readLoop(TranscodeState& state, AVPacket* packet) {
    InputEnd inputEnd;
    while (!stopRequested()) {
        int result = av_read_frame(input.get(), packet);
        // The demuxer has nothing yet. The short sleep keeps the loop from spinning, and going
        // back to its head asks for Stop again.
        if (result == AVERROR(EAGAIN)) {
            QThread::msleep(ReadRetryMs);
            continue;
        }
        if (result == AVERROR_EOF) {
            // A demuxer can report a plain end of file after its I/O layer has failed. The error
            // kept in pb tells the two apart; without this test a broken read would pass as the
            // end of the input.
            if (input->pb && input->pb->error < 0 && input->pb->error != AVERROR_EOF) {
                result = input->pb->error;
            } else {
                return inputEnd.check(input.get());
            }
        }
        // Stop makes a waiting read fail through the interrupt callback, so this test comes before
        // the error is reported as one of the file.
        if (result < 0 && stopRequested()) {
            return Status::cancelled();
        }
        if (result < 0) {
            return Status::failure(
                result, QStringLiteral("Cannot read the input file (%1)").arg(ffmpegError(result)));
        }
        // Noted before decoding and for packets of other streams too, since inputEnd.check()
        // compares the furthest point reached with the index.
        inputEnd.observe(input.get(), packet);
        Status handled;
        if (videoStream && packet->stream_index == videoStream->index) {
            handled = decodeVideoPacket(state, packet);
        } else if (audioStream && packet->stream_index == audioStream->index) {
            handled = decodeAudioPacket(state, packet);
        }
        // The one packet is reused for each read, so its data is released here whether decoding
        // succeeded or not, and before a failure returns.
        av_packet_unref(packet);
        if (!handled.ok()) {
            return handled;
        }
    }
    return Status::cancelled();
}

// Drains the decoders after the last packet; a null packet is FFmpeg's sign for the end of a
// stream. Video goes first, so that frames still held by its decoder enter the pipeline before the
// last audio. Then it makes sure that something was decoded, and finishes the audio.
Status ItemTranscoder::finishInput(TranscodeState& state) {
    if (videoDecoder) {
        if (Status status = decodeVideoPacket(state, nullptr); !status.ok()) {
            return status;
        }
    }
    if (audioDecoder) {
        if (Status status = decodeAudioPacket(state, nullptr); !status.ok()) {
            return status;
        }
    }
    if (videoStream && state.video.framesWritten == 0) {
        // The decoders refuse pictures beyond the size limit before they allocate them; say so.
        if (const std::int64_t refused = refusedPicture.load(); refused != 0) {
            // Running the same check on the stored size again yields the full message with the
            // limits, instead of the vague one below.
            if (Status status = RepairLimits::checkPictureSize(int(refused >> 32), int(refused & 0xFFFFFFFF));
                !status.ok()) {
                return status;
            }
        }
        return Status::failure(AVERROR_INVALIDDATA,
                               QStringLiteral("No video frame could be decoded from the input file"));
    }
    // An item with video has written a frame by now, so this concerns input with audio alone.
    if (!state.session.open) {
        return Status::failure(AVERROR_INVALIDDATA,
                               QStringLiteral("No audio could be decoded from the input file"));
    }
    return finishAudio(state.audio, state.audioConverter, state.audioOutput, state);
}

void ItemTranscoder::logSummary(const TranscodeState& state) const {
    const QString name = item.filePath;
    if (state.undecodableVideoPackets || state.undecodableAudioPackets) {
        state.session.log(QStringLiteral("%1 video and %2 audio packets of \"%3\" could not be decoded")
                              .arg(state.undecodableVideoPackets)
                              .arg(state.undecodableAudioPackets)
                              .arg(name));
    }
    const VideoPlacement& video = state.video;
    const AudioPlacement& audio = state.audio;
    if (video.framesRepeated || video.framesDropped) {
        state.session.log(
            QStringLiteral(
                "repeated %1 and dropped %2 video frames of \"%3\" for a constant frame rate of %4 fps")
                .arg(video.framesRepeated)
                .arg(video.framesDropped)
                .arg(name)
                .arg(av_q2d(state.timeline.frameRate)));
    }
    if (audio.corrections || audio.silenceAdded || audio.trimmed) {
        const int sampleRate = state.session.audioFormat.sampleRate;
        // The 1 only avoids a division by zero when no audio format was set. Samples become
        // seconds here: 24000 samples of silence at 48000 Hz are logged as 0.5 s.
        const double rate = sampleRate > 0 ? sampleRate : 1;
        state.session.log(
            QStringLiteral("corrected the audio position of \"%1\" %2 times by its timestamps (%3 s of "
                           "silence added, %4 s trimmed)")
                .arg(name)
                .arg(audio.corrections)
                .arg(double(audio.silenceAdded) / rate)
                .arg(double(audio.trimmed) / rate));
    }
}

// Neither a refused scene nor a refused hint ends the item here; both only reach the log.
void ItemTranscoder::prepareCore(const ItemOutputPlan& plan) const {
    if (const int result = client.setScene(plan.scene); result < 0) {
        logLine(client, QStringLiteral("The core refused scene \"%1\" (error %2)")
                            .arg(QString::fromStdString(plan.scene->name), coreResultText(result)));
    }
    if (const int threads = budget.encoderThreads; threads > 0) {
        // A hint: a core that does not know the event still encodes, with its own thread counts.
        if (const int result = client.event("encoderThreads", {{"threads", std::to_string(threads)}});
            result < 0) {
            logLine(client, QStringLiteral("The core did not take the event \"encoderThreads\" (error %1)")
                                .arg(coreResultText(result)));
        }
    }
    events.outputResolved(plan.mainOutput());
    if (plan.scriptedOutputs > 0) {
        logLine(client,
                QStringLiteral("%1 file outputs of scene \"%2\" use JavaScript templates; their files "
                               "are not checked for existing files")
                    .arg(plan.scriptedOutputs)
                    .arg(QString::fromStdString(plan.scene->name)));
    }
}

// Reached only after the input was read and drained without a failure. The summary goes out first,
// while the session is still open.
Status ItemTranscoder::closeSession(const TranscodeState& state, SessionGuard& guard) const {
    logSummary(state);
    if (state.video.framesWritten == 0 && state.audioOutput.samplesWritten == 0) {
        // A file without streams is no output; the guard closes the session without keeping its files.
        return Status::failure(AVERROR_INVALIDDATA,
                               QStringLiteral("\"%1\" gave no video frame and no audio sample that could be "
                                              "encoded; nothing was written")
                                   .arg(item.filePath));
    }
    // From here this method closes the session itself, so the guard must let go first or the
    // session would be closed a second time.
    guard.disarm();
    const int closed = client.close(true);
    // Tested ahead of the general error check so that an empty result gets its own text.
    if (closed == QuorvexPro::Result::NoData) {
        return Status::failure(closed,
                               QStringLiteral("Nothing was encoded from \"%1\": the core received no "
                                              "video frame and no audio sample that made a packet, so "
                                              "no output was kept")
                                   .arg(item.filePath));
    }
    if (closed < 0) {
        return Status::failure(
            closed,
            QStringLiteral("Encoding failed during finalization (error %1)").arg(coreResultText(closed)));
    }
    return {};
}

Status ItemTranscoder::run(const QString& defaultOutputDirectory, ItemOutputPlan& plan) {
    if (Status status = checkScene(); !status.ok()) {
        return status;
    }
    if (Status status = preparePlan(defaultOutputDirectory, plan); !status.ok()) {
        return status;
    }
    prepareCore(plan);
    if (Status status = openDecoders(); !status.ok()) {
        return status;
    }

    // Holds raw pointers into members of this object, which outlive it. It is declared before the
    // guard and so destroyed after it, because the guard works on its session.
    TranscodeState state;
    state.session.client = &client;
    state.session.outputPath = nativeFileName(plan.outputFile).toStdString();
    state.input = input.get();
    // Formats with this flag, such as MPEG-TS, may jump in their timestamps without being broken.
    state.timeline.discontinuous = input->iformat->flags & AVFMT_TS_DISCONT;
    state.videoStream = videoStream;
    state.videoDecoder = videoDecoder.get();
    state.audioStream = audioStream;
    state.audioDecoder = audioDecoder.get();
    state.unusedStream = unusedStream;
    state.cancelCheck = stopRequested;
    state.progress = events.progress;
    // A few times a second, and before each new percent, is enough for rates and estimates and keeps the
    // queued signals cheap.
    state.throughput = [this, &state, clock = QElapsedTimer(), percent = -1](std::int64_t frames,
                                                                             double mediaSeconds) mutable {
        // At 30 s of a 120 s input this is 25. With an unknown duration it stays 0, and the
        // interval alone decides.
        const int nowPercent =
            state.durationSeconds > 0 ? int(mediaSeconds / state.durationSeconds * 100.0) : 0;
        // The first call gets through because the clock is not valid until it is started. After
        // that a call is dropped only when it comes within 250 ms and shows the same percent.
        if (clock.isValid() && clock.elapsed() < ThroughputInterval && nowPercent == percent) {
            return;
        }
        clock.start();
        percent = nowPercent;
        events.throughput(frames, mediaSeconds, state.durationSeconds);
    };
    SessionGuard guard(state.session);
    FFmpeg::Packet packet(av_packet_alloc());
    state.decoded.reset(av_frame_alloc());
    if (!packet || !state.decoded) {
        return Status::outOfMemory();
    }

    events.progress(0);
    // FFmpeg counts the duration in microseconds, and its mark for an unknown one is negative, so
    // that case becomes 0.
    state.durationSeconds = input->duration >= 1 ? double(input->duration) / 1e6 : 0;
    Status read = readLoop(state, packet.get());
    if (read.ok()) {
        read = finishInput(state);
    }
    if (!read.ok()) {
        return read;
    }
    return closeSession(state, guard);
}

} // namespace Orvanta

/*
 * Turns one output node of a scene into a finished file on disk. The constructor picks the muxer,
 * builds the encoders that the node links to, creates the partial file and writes the header; from
 * then on the muxer's bytes pass through an I/O buffer to writeToFile. The calls must come in
 * order: frames and samples, then finish(), then commit(). finish() drains the encoders, writes
 * the trailer and syncs, while commit() renames and closes. An output that was never committed is
 * cleaned up by abandon(), called from the constructor's handler or from the destructor.
 */
#include "OutputWriter.h"

#include "CoreError.h"
#include "scene/SceneNodes.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>

namespace RefCore {
namespace {

using Clock = std::chrono::steady_clock;

std::string milliseconds(Clock::duration time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", std::chrono::duration<double, std::milli>(time).count());
    return text;
}

// Follows the output's link to its encoder node. An output without the link gives null, which
// means no such stream is wanted; a link to a node that the scene lacks throws instead, so a
// broken scene is not mistaken for one without video or audio.
const QuorvexPro::NodeInfo* encoderNode(const QuorvexPro::SceneInfo& scene,
                                        const QuorvexPro::NodeInfo& output, const char* link,
                                        const char* type) {
    const auto id = SceneNodes::propertyOr(output, link, "");
    if (id.empty()) {
        return nullptr;
    }
    const auto* node = SceneNodes::nodeById(scene, type, id);
    if (!node) {
        throw CoreError(AVERROR(EINVAL), "scene \"" + scene.name + "\" has no " + type + " \"" + id + "\"");
    }
    return node;
}

constexpr int IoBufferSize = 256 * 1024;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using IoData = const std::uint8_t*;
#else
using IoData = std::uint8_t*;
#endif

// 32 MiB, or 33,554,432 bytes: at least 128 full I/O buffers of 256 KiB pass between two early
// syncs. The cast comes before the shift so that it is done in 64 bits.
constexpr std::int64_t EarlySyncStep = std::int64_t(32) << 20;
#ifdef _WIN32
// Windows' cache writes its pages out within seconds by itself, and its C runtime holds a descriptor's lock
// through _commit, which would stall the muxer's writes.
constexpr bool EarlySyncs = false;
#else
constexpr bool EarlySyncs = true;
#endif

// FFmpeg's C code calls this when the I/O buffer is flushed, so failures go back as negative codes
// and no exception may leave it.
int writeToFile(void* opaque, IoData data, int size) {
    auto& file = *static_cast<OutputWriter::File*>(opaque);
    // Cleared first, so that a value left by some earlier call is not reported as the reason for
    // this failure; if it is still 0 afterwards, EIO stands in.
    errno = 0;
    if (!OutputFiles::writeAll(file.descriptor, data, std::size_t(size))) {
        return AVERROR(errno != 0 ? errno : EIO); // "File too large" or "No space left on device" say why
    }
    file.written(size);
    return size;
}

std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence) {
    const int descriptor = static_cast<OutputWriter::File*>(opaque)->descriptor;
    // With AVSEEK_SIZE FFmpeg asks for the file's size, not for a move: the position is noted, the
    // end is sought to learn the size, and the position is put back so that the next write lands
    // where it should.
    if (whence & AVSEEK_SIZE) {
        const std::int64_t here = OutputFiles::seek(descriptor, 0, SEEK_CUR);
        const std::int64_t size = OutputFiles::seek(descriptor, 0, SEEK_END);
        OutputFiles::seek(descriptor, here, SEEK_SET);
        return size < 0 ? AVERROR(EIO) : size;
    }
    // AVSEEK_FORCE is FFmpeg's own flag, which the system's seek does not know, so it is masked
    // out of whence.
    const std::int64_t position = OutputFiles::seek(descriptor, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(EIO) : position;
}

// The container's muxer, writing under the partial name: muxers that read their own file back (MP4's
// "faststart") find it there.
AVFormatContext* allocateMuxer(const std::string& container, const std::filesystem::path& partial) {
    AVFormatContext* context = nullptr;
    const int result =
        avformat_alloc_output_context2(&context, nullptr, container.c_str(), partial.string().c_str());
    if (result < 0 || !context) {
        throw CoreError(result < 0 ? result : AVERROR_MUXER_NOT_FOUND,
                        "there is no container \"" + container + "\"");
    }
    return context;
}

} // namespace

// Counts bytes towards the next early sync and starts it once the step is reached. At most one
// runs at a time.
void OutputWriter::File::written(std::int64_t bytes) {
    unsynced += bytes;
    if (!EarlySyncs || unsynced < EarlySyncStep) {
        return;
    }
    if (earlySync.valid()) {
        if (earlySync.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            // The count stays above the step, so the next write looks again and starts the sync as
            // soon as the running one is done.
            return; // the muxer never waits for the disk
        }
        // The old sync has ended, so this does not block; it collects the result, which would be
        // lost if the future were simply overwritten.
        awaitEarlySync();
    }
    try {
        earlySync = std::async(std::launch::async, OutputFiles::syncFile, descriptor);
        // Reset only after the thread has started: when std::async throws, the count is kept and
        // the next write tries again.
        unsynced = 0;
    } catch (...) {
        // No thread for it (and nothing may leave this callback): the sync at the end does it all.
    }
}

void OutputWriter::File::awaitEarlySync() {
    if (earlySync.valid()) {
        // get() leaves the future invalid, so calling this again does nothing. Only the first
        // error is kept.
        const auto error = earlySync.get();
        if (error && !earlyError) {
            earlyError = error;
        }
    }
}

OutputWriter::OutputWriter(const std::filesystem::path& path, const QuorvexPro::NodeInfo& output,
                           const QuorvexPro::SceneInfo& scene, const SessionTracks& tracks)
    : filePath(path)
    , partial(OutputFiles::partialPath(path))
    , muxer(allocateMuxer(SceneNodes::propertyOr(output, SceneNodes::Container, ""), partial)) {
    const auto* videoNode = encoderNode(scene, output, SceneNodes::Video, SceneNodes::VideoEncoder);
    const auto* audioNode = encoderNode(scene, output, SceneNodes::Audio, SceneNodes::AudioEncoder);
    // An encoder is built only when the node links one and the session has that track; a scene
    // with audio can so serve a session that has video alone. If neither is left, the output is
    // refused before a file exists.
    if (videoNode && tracks.video) {
        video = std::make_unique<VideoEncoder>(*tracks.video, *videoNode, muxer);
    }
    if (audioNode && tracks.audio) {
        audio = std::make_unique<AudioEncoder>(*tracks.audio, *audioNode, muxer);
    }
    if (!video && !audio) {
        throw CoreError(AVERROR(EINVAL),
                        "the output " + path.string() + " gets neither video nor audio from this session");
    }
    // A constructor that throws gets no destructor call, so the cleanup has to be done here. The
    // header comes last because the muxer needs its streams set up by then.
    try {
        createFile();
        writeHeader(output);
    } catch (...) {
        abandon();
        throw;
    }
}

OutputWriter::~OutputWriter() {
    if (!committed) {
        abandon();
    }
}

void OutputWriter::createFile() {
    // Such formats do not write through the I/O context, so the partial file would stay unused.
    if (muxer->oformat->flags & AVFMT_NOFILE) {
        throw CoreError(AVERROR(EINVAL), std::string("the container \"") + muxer->oformat->name +
                                             "\" writes files of its own, not the one file of its output");
    }
    std::error_code error;
    // An empty file under the final name is the front-end's placeholder only when the front-end also made the
    // partial file beside it, which carries this process's name; anything else there belongs to somebody.
    const auto existingPartial = OutputFiles::regularFile(partial);
    // symlink_status does not follow links, so even a link that points nowhere counts as an
    // existing file and is refused.
    if (std::filesystem::exists(std::filesystem::symlink_status(filePath, error))) {
        const auto existing = OutputFiles::regularFile(filePath);
        if (!existing || existing->size != 0 || !existingPartial || existingPartial->size != 0) {
            throw CoreError(AVERROR(EEXIST), "the output file " + filePath.string() + " exists already");
        }
        // Remembered so that commit() can tell this very file from another one put under the same
        // name later.
        placeholder = existing->identity;
    }
    file.descriptor = OutputFiles::openForWriting(partial, existingPartial.has_value(), written, error);
    if (file.descriptor < 0) {
        // A code of 0 would make AVERROR give 0, which is no error to callers, hence EIO in its
        // place.
        throw CoreError(AVERROR(error.value() ? error.value() : EIO),
                        "cannot create " + partial.string() + ": " + error.message());
    }
    // Set as soon as the file is open, so that a failure in any later step makes abandon() remove
    // it.
    fileCreated = true;
    // The buffer must come from av_malloc, since libavformat may free it and put another in its
    // place. The 1 below opens the context for writing, and the null is the read callback, which
    // is not needed.
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    AVIOContext* io =
        buffer ? avio_alloc_context(buffer, IoBufferSize, 1, &file, nullptr, writeToFile, seekInFile)
               : nullptr;
    if (!io) {
        av_free(buffer);
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    muxer->pb = io;
    // Tells libavformat that the I/O context belongs to the caller, who has to free it.
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
}

// Flushing comes first, as it still calls writeToFile and needs the descriptor open. The buffer is
// freed through the context because it may no longer be the one allocated, and avio_context_free
// does not free it. The context pointer is null afterwards, so a second call does nothing.
void OutputWriter::freeIo() {
    if (muxer->pb) {
        avio_flush(muxer->pb);
        av_freep(&muxer->pb->buffer);
        avio_context_free(&muxer->pb);
    }
}

// The order matters: the last flush may itself start an early sync, which must end before the
// descriptor is closed. Repeated calls are harmless, as the descriptor is set to -1.
void OutputWriter::closeIo() {
    freeIo();
    file.awaitEarlySync(); // it syncs this descriptor
    if (file.descriptor >= 0) {
        OutputFiles::closeFile(file.descriptor);
        file.descriptor = -1;
    }
}

void OutputWriter::writeHeader(const QuorvexPro::NodeInfo& output) {
    FFmpeg::Dictionary options;
    for (const auto& [key, value] : SceneNodes::options(output)) {
        options.set(key, value);
    }
    const int result = avformat_write_header(muxer.get(), options.address());
    if (result < 0) {
        throw CoreError(result,
                        "cannot write the header of " + filePath.string() + ": " + FFmpeg::errorText(result));
    }
    // avformat_write_header takes out the options it used, so whatever is left was recognized by
    // nobody, such as a misspelt key.
    if (options.count() > 0) {
        throw CoreError(AVERROR_OPTION_NOT_FOUND,
                        "the container does not know the options " + options.keys());
    }
}

// Frames for an output without a video encoder are dropped silently; the session need not know
// what each output takes.
void OutputWriter::writeVideo(std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                              const QuorvexPro::LineSizes& lineSizes) {
    if (video) {
        video->write(frameIndex, planes, lineSizes);
    }
}

void OutputWriter::writeAudio(const QuorvexPro::Planes& planes, std::size_t bytesPerPlane) {
    if (audio) {
        audio->write(planes, bytesPerPlane);
    }
}

void OutputWriter::finish() {
    auto start = Clock::now();
    // Both encoders must give up their last packets before the trailer, after which the muxer
    // takes no more.
    if (video) {
        video->finish();
    }
    if (audio) {
        audio->finish();
    }
    flushTime = Clock::now() - start;
    start = Clock::now();
    const int result = av_write_trailer(muxer.get());
    trailerTime = Clock::now() - start;
    if (result < 0) {
        throw CoreError(result, "cannot finish " + partial.string() + ": " + FFmpeg::errorText(result));
    }
    // Samples too few for one packet (a rate far above the encoder's, resampled to nothing) leave a file
    // without streams, which is no output.
    std::int64_t packets = 0;
    // The muxer counts the packets it wrote for each stream in nb_frames.
    for (unsigned i = 0; i < muxer->nb_streams; ++i) {
        packets += muxer->streams[i]->nb_frames;
    }
    if (packets == 0) {
        throw CoreError(QuorvexPro::Result::NoData,
                        "nothing was encoded into " + filePath.string() +
                            ": the frames and samples it received made no packet");
    }
    if (muxer->pb) {
        avio_flush(muxer->pb);
        // The I/O context keeps a write error from earlier on, so this also catches one that the
        // trailer's result did not show.
        if (muxer->pb->error < 0) {
            throw CoreError(muxer->pb->error,
                            "cannot write " + partial.string() + ": " + FFmpeg::errorText(muxer->pb->error));
        }
        start = Clock::now();
        // The running sync is awaited first so that its error is known. An early failure outranks
        // a good final sync, because the system may report a failed write only once.
        file.awaitEarlySync();
        auto synced = OutputFiles::syncFile(file.descriptor);
        syncTime = Clock::now() - start;
        if (file.earlyError) {
            synced = file.earlyError;
        }
        if (synced) {
            throw CoreError(AVERROR(EIO), "cannot write " + partial.string() + ": " + synced.message());
        }
    }
    // The file stays open, and so its lock held, until commit() has given it its name: a partial without its
    // lock is a leftover to any clearing in the folder.
    freeIo();
}

void OutputWriter::commit() {
    // Without a created file, or after a first success, there is nothing to move. The caller runs
    // finish() before this, as the data must be on disk before it gets its final name.
    if (!fileCreated || committed) {
        return;
    }
    // Only the placeholder that was there at the start may give way, and only while it is still empty.
    const auto start = Clock::now();
    const auto moved = placeholder ? OutputFiles::replacePlaceholder(partial, filePath, *placeholder)
                                   : OutputFiles::moveIntoPlace(partial, filePath);
    renameTime = Clock::now() - start;
    if (moved) {
        throw CoreError(AVERROR(EEXIST), "cannot give " + partial.string() + " its name " +
                                             filePath.string() + ": another file has it (" + moved.message() +
                                             ")");
    }
    // Set before closing: from here on the destructor leaves the file alone, and abandon() would
    // look for it under its final name.
    committed = true;
    closeIo();
}

// Encoders go first, since they use the muxer, then the file is closed, and only then is it
// deleted. Clearing fileCreated keeps a second call, such as the destructor's, from deleting
// again.
void OutputWriter::abandon() {
    video.reset();
    audio.reset();
    closeIo();
    if (fileCreated) {
        // The identity in written is passed along so that only the file this writer made is
        // removed, not another that has taken its name.
        OutputFiles::removeIfUnchanged(committed ? filePath : partial, written, false);
        fileCreated = false;
        committed = false;
    }
}

// Steps that did not run show as 0.0 ms.
std::string OutputWriter::endSteps() const {
    return "encoders flushed " + milliseconds(flushTime) + ", trailer " + milliseconds(trailerTime) +
           ", sync " + milliseconds(syncTime) + ", rename " + milliseconds(renameTime);
}

std::vector<std::string> OutputWriter::encoderThreads() const {
    std::vector<std::string> lines;
    if (video) {
        lines.push_back(video->threadsText());
    }
    if (audio) {
        lines.push_back(audio->threadsText());
    }
    return lines;
}

} // namespace RefCore

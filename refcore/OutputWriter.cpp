#include "OutputWriter.h"

#include "CoreError.h"
#include "scene/SceneNodes.h"

namespace {

const QuorvexPro::NodeInfo* encoderNode(const QuorvexPro::SceneInfo& scene, const QuorvexPro::NodeInfo& output,
                                        const char* link, const char* type) {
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

} // namespace

OutputWriter::OutputWriter(const std::filesystem::path& path, const QuorvexPro::NodeInfo& output,
                           const QuorvexPro::SceneInfo& scene, const SessionTracks& tracks)
    : filePath(path) {
    const auto container = SceneNodes::propertyOr(output, SceneNodes::Container, "");
    AVFormatContext* context = nullptr;
    const int result = avformat_alloc_output_context2(&context, nullptr, container.c_str(), path.string().c_str());
    if (result < 0 || !context) {
        throw CoreError(result < 0 ? result : AVERROR_MUXER_NOT_FOUND, "there is no container \"" + container + "\"");
    }
    muxer.reset(context);
    muxer->opaque = &muxerLock;
    const auto* videoNode = encoderNode(scene, output, SceneNodes::Video, SceneNodes::VideoEncoder);
    const auto* audioNode = encoderNode(scene, output, SceneNodes::Audio, SceneNodes::AudioEncoder);
    if (videoNode && tracks.video) {
        video = std::make_unique<VideoEncoder>(*tracks.video, *videoNode, muxer.get());
    }
    if (audioNode && tracks.audio) {
        audio = std::make_unique<AudioEncoder>(*tracks.audio, *audioNode, muxer.get());
    }
    if (!video && !audio) {
        throw CoreError(AVERROR(EINVAL), "the output " + path.string() + " gets neither video nor audio from this session");
    }
    try {
        createFile();
        writeHeader(output);
    } catch (...) {
        abandon();
        throw;
    }
}

OutputWriter::~OutputWriter() {
    if (!finished) {
        abandon();
    }
}

void OutputWriter::createFile() {
    if (muxer->oformat->flags & AVFMT_NOFILE) {
        return;
    }
    std::error_code error;
    // An empty file is the front-end's placeholder for this output; anything else is somebody's data.
    if (std::filesystem::exists(filePath, error) && std::filesystem::file_size(filePath, error) != 0) {
        throw CoreError(AVERROR(EEXIST), "the output file " + filePath.string() + " exists already");
    }
    const int result = avio_open(&muxer->pb, filePath.string().c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        throw CoreError(result, "cannot create " + filePath.string() + ": " + FFmpeg::errorText(result));
    }
    fileCreated = true;
}

void OutputWriter::writeHeader(const QuorvexPro::NodeInfo& output) {
    FFmpeg::Dictionary options;
    for (const auto& [key, value] : SceneNodes::options(output)) {
        options.set(key, value);
    }
    const int result = avformat_write_header(muxer.get(), options.address());
    if (result < 0) {
        throw CoreError(result, "cannot write the header of " + filePath.string() + ": " + FFmpeg::errorText(result));
    }
    if (options.count() > 0) {
        throw CoreError(AVERROR_OPTION_NOT_FOUND, "the container does not know the options " + options.keys());
    }
}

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
    if (video) {
        video->finish();
    }
    if (audio) {
        audio->finish();
    }
    const int result = av_write_trailer(muxer.get());
    if (result < 0) {
        throw CoreError(result, "cannot finish " + filePath.string() + ": " + FFmpeg::errorText(result));
    }
    if (muxer->pb) {
        const int closed = avio_closep(&muxer->pb);
        if (closed < 0) {
            throw CoreError(closed, "cannot close " + filePath.string() + ": " + FFmpeg::errorText(closed));
        }
    }
    finished = true;
}

void OutputWriter::abandon() {
    video.reset();
    audio.reset();
    if (muxer && muxer->pb) {
        avio_closep(&muxer->pb);
    }
    if (fileCreated) {
        std::error_code error;
        std::filesystem::remove(filePath, error);
        fileCreated = false;
    }
    finished = true;
}

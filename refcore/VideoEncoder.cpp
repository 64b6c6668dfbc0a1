#include "VideoEncoder.h"

#include "CoreError.h"
#include "EncoderThreads.h"
#include "PacketWriter.h"
#include "scene/SceneNodes.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>
#include <string>

namespace RefCore {
namespace {

// Enough to keep the encoder busy while the feeding thread decodes the next picture; 1080p pictures take
// about 3 MB each.
constexpr std::size_t QueuedPictures = 4;

int evenRound(double value) {
    return std::max(2, int(std::lround(value / 2.0)) * 2);
}

constexpr int MaxSceneSide = VideoTrack::MaxSide;
// The last frame index taken: 2^40 frames are centuries at any rate, and their time still fits in 64 bits
// in any time base a muxer rescales it to.
constexpr std::int64_t MaxFrameIndex = std::int64_t(1) << 40;

int intProperty(const QuorvexPro::NodeInfo& node, const char* name) {
    const auto text = SceneNodes::propertyOr(node, name, "");
    try {
        return text.empty() ? 0 : std::stoi(text);
    } catch (const std::exception&) {
        throw CoreError(AVERROR(EINVAL), std::string("the video encoder's \"") + name + "\" is not a number");
    }
}

bool supports(const AVPixelFormat* list, AVPixelFormat format) {
    if (!list) {
        return true;
    }
    for (; *list != AV_PIX_FMT_NONE; ++list) {
        if (*list == format) {
            return true;
        }
    }
    return false;
}

bool isFullRangeFormat(AVPixelFormat format) {
    // The deprecated "J" formats are full-range YUV by definition.
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

bool isRgb(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

int alignUp(int value, int multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

void markFields(AVFrame* frame, AVFieldOrder order) {
    const bool interlaced = order == AV_FIELD_TT || order == AV_FIELD_BB;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    frame->flags =
        interlaced ? (frame->flags | AV_FRAME_FLAG_INTERLACED) : (frame->flags & ~AV_FRAME_FLAG_INTERLACED);
    if (order == AV_FIELD_TT) {
        frame->flags |= AV_FRAME_FLAG_TOP_FIELD_FIRST;
    }
#else
    frame->interlaced_frame = interlaced ? 1 : 0;
    frame->top_field_first = order == AV_FIELD_TT ? 1 : 0;
#endif
}

} // namespace

VideoEncoder::VideoEncoder(const VideoTrack& videoTrack, const QuorvexPro::NodeInfo& node,
                           SharedMuxer& output)
    : track(videoTrack)
    , muxer(output)
    , packet(av_packet_alloc())
    , worker(QueuedPictures) {
    const auto codecName = SceneNodes::propertyOr(node, SceneNodes::Codec, "");
    codec = avcodec_find_encoder_by_name(codecName.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
        throw CoreError(AVERROR_ENCODER_NOT_FOUND, "there is no video encoder \"" + codecName + "\"");
    }
    encoder.reset(avcodec_alloc_context3(codec));
    if (!encoder || !packet) {
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    chooseFormat(node);
    fitToEncoder();
    encoder->width = codedWidth;
    encoder->height = codedHeight;
    encoder->pix_fmt = pixelFormat;
    encoder->time_base = track.timeBase;
    encoder->framerate = av_inv_q(track.timeBase);
    // Scaling keeps the picture's display shape.
    encoder->sample_aspect_ratio =
        av_mul_q(track.sampleAspect, AVRational{track.width * height, track.height * width});
    encoder->field_order = fieldOrder;
    if (fieldOrder != AV_FIELD_PROGRESSIVE) {
        // Encoders code fields only when told; the field order alone is just a tag.
        encoder->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    }
    encoder->color_range = outputRange();
    encoder->colorspace = track.colorSpace;
    encoder->color_primaries = track.colorPrimaries;
    encoder->color_trc = track.colorTransfer;
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    EncoderThreads::request(encoder.get(), track.encoderThreads);
    openEncoder(encoder.get(), codec, SceneNodes::options(node));
    threads = std::string("video encoder ") + codec->name + ": " + EncoderThreads::describe(encoder.get());

    stream = avformat_new_stream(muxer.get(), nullptr);
    if (!stream) {
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    const int result = avcodec_parameters_from_context(stream->codecpar, encoder.get());
    if (result < 0) {
        throw CoreError(result, "cannot describe the video stream: " + FFmpeg::errorText(result));
    }
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;
    stream->sample_aspect_ratio = encoder->sample_aspect_ratio;
    sampleAspect = encoder->sample_aspect_ratio;
    prepareConversion();
}

void VideoEncoder::chooseFormat(const QuorvexPro::NodeInfo& node) {
    width = intProperty(node, SceneNodes::Width);
    height = intProperty(node, SceneNodes::Height);
    // Sizes beyond any picture would overflow the size arithmetic below.
    if (width > MaxSceneSide || height > MaxSceneSide) {
        throw CoreError(AVERROR(EINVAL), "the video encoder's size " + std::to_string(width) + "x" +
                                             std::to_string(height) + " is larger than " +
                                             std::to_string(MaxSceneSide) + " pixels per side");
    }
    if (width > 0 && height <= 0) {
        height = evenRound(double(track.height) * width / track.width);
    } else if (height > 0 && width <= 0) {
        width = evenRound(double(track.width) * height / track.height);
    } else if (width <= 0 && height <= 0) {
        width = track.width;
        height = track.height;
    }
    const auto requested = SceneNodes::propertyOr(node, SceneNodes::PixelFormat, "");
    if (!requested.empty()) {
        pixelFormat = av_get_pix_fmt(requested.c_str());
        if (pixelFormat == AV_PIX_FMT_NONE || !supports(codec->pix_fmts, pixelFormat)) {
            throw CoreError(AVERROR(EINVAL), std::string("the encoder ") + codec->name +
                                                 " does not take the pixel format " + requested);
        }
    } else if (supports(codec->pix_fmts, track.pixelFormat)) {
        pixelFormat = track.pixelFormat;
    } else {
        pixelFormat = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, track.pixelFormat, 0, nullptr);
    }
}

// Encoders of subsampled formats take only whole chroma samples (x264: even sizes for 4:2:0, and a height
// divisible by 4 when coding fields). The picture is padded by the missing edge lines, which repeat the last
// line: nothing of the picture is cut or scaled away, and the change is at most a few lines.
void VideoEncoder::fitToEncoder() {
    const bool keepsFields = height == track.height;
    // Scaling the height mixes the two fields of a line pair, so a scaled picture is coded as progressive.
    fieldOrder = keepsFields ? track.fieldOrder : AV_FIELD_PROGRESSIVE;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixelFormat);
    int across = 1;
    int down = 1;
    if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
        across = 1 << descriptor->log2_chroma_w;
        down = (1 << descriptor->log2_chroma_h) * (fieldOrder != AV_FIELD_PROGRESSIVE ? 2 : 1);
    }
    codedWidth = alignUp(width, across);
    codedHeight = alignUp(height, down);
}

// The range of what reaches the encoder: the track's own when nothing is converted; a conversion to a
// "J" or RGB format gives full range, and to any other YUV format keeps a tagged range but turns "J" input
// into the limited range that format stands for.
AVColorRange VideoEncoder::outputRange() const {
    const bool converts = width != track.width || height != track.height || codedWidth != width ||
                          codedHeight != height || pixelFormat != track.pixelFormat;
    if (!converts) {
        return track.colorRange;
    }
    if (isFullRangeFormat(pixelFormat) || isRgb(pixelFormat)) {
        return AVCOL_RANGE_JPEG;
    }
    if (isFullRangeFormat(track.pixelFormat)) {
        return AVCOL_RANGE_MPEG;
    }
    return isRgb(track.pixelFormat) ? AVCOL_RANGE_MPEG : track.colorRange;
}

void VideoEncoder::prepareConversion() {
    if (width == track.width && height == track.height && pixelFormat == track.pixelFormat &&
        codedWidth == width && codedHeight == height) {
        return;
    }
    scaler.reset(sws_getContext(track.width, track.height, track.pixelFormat, width, height, pixelFormat,
                                SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) {
        throw CoreError(AVERROR(EINVAL), std::string("cannot convert ") +
                                             av_get_pix_fmt_name(track.pixelFormat) + " to " +
                                             av_get_pix_fmt_name(pixelFormat));
    }
    // Tell the scaler both ranges, so that the values match the range the stream is tagged with.
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceFull = 0;
    int targetFull = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(scaler.get(), &inverse, &sourceFull, &table, &targetFull, &brightness,
                                 &contrast, &saturation) >= 0) {
        sourceFull = track.colorRange == AVCOL_RANGE_JPEG || isFullRangeFormat(track.pixelFormat) ? 1 : 0;
        targetFull = outputRange() == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(scaler.get(), inverse, sourceFull, table, targetFull, brightness, contrast,
                                 saturation);
    }
}

AVFrame* VideoEncoder::freePicture() {
    for (auto& picture : pictures) {
        if (av_frame_is_writable(picture.get())) {
            return picture.get();
        }
    }
    FFmpeg::Frame picture(av_frame_alloc());
    if (!picture) {
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    picture->format = pixelFormat;
    picture->width = codedWidth;
    picture->height = codedHeight;
    const int result = av_frame_get_buffer(picture.get(), 0);
    if (result < 0) {
        throw CoreError(result, "out of memory");
    }
    pictures.push_back(std::move(picture));
    return pictures.back().get();
}

// The caller's planes are only valid during its call, so the picture is taken into a frame of the core's:
// converted straight into it when the encoder needs another format or size, else copied once. The encoder
// then takes that frame by reference instead of copying it again.
AVFrame* VideoEncoder::frameFor(const QuorvexPro::Planes& planes, const QuorvexPro::LineSizes& lineSizes) {
    AVFrame* picture = freePicture();
    if (!scaler) {
        const std::uint8_t* source[4] = {planes[0], planes[1], planes[2], planes[3]};
        const int sourceLines[4] = {lineSizes[0], lineSizes[1], lineSizes[2], lineSizes[3]};
        av_image_copy(picture->data, picture->linesize, source, sourceLines, pixelFormat, width, height);
        return picture;
    }
    const int result = sws_scale(scaler.get(), planes.data(), lineSizes.data(), 0, track.height,
                                 picture->data, picture->linesize);
    if (result < 0) {
        throw CoreError(result, "cannot convert a video frame: " + FFmpeg::errorText(result));
    }
    padEdges(picture);
    return picture;
}

// Repeats the last column and the last row of the picture into the lines added for the encoder.
void VideoEncoder::padEdges(AVFrame* frame) const {
    if (codedWidth == width && codedHeight == height) {
        return;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixelFormat);
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        int step = 0;
        bool chroma = false;
        for (int c = 0; c < descriptor->nb_components; ++c) {
            if (descriptor->comp[c].plane == plane) {
                step = std::max(step, descriptor->comp[c].step);
                chroma = chroma || ((c == 1 || c == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB));
            }
        }
        if (step == 0) {
            continue;
        }
        const int shiftW = chroma ? descriptor->log2_chroma_w : 0;
        const int shiftH = chroma ? descriptor->log2_chroma_h : 0;
        const int used = AV_CEIL_RSHIFT(width, shiftW);
        const int all = AV_CEIL_RSHIFT(codedWidth, shiftW);
        const int rows = AV_CEIL_RSHIFT(height, shiftH);
        const int allRows = AV_CEIL_RSHIFT(codedHeight, shiftH);
        std::uint8_t* data = frame->data[plane];
        const int stride = frame->linesize[plane];
        for (int y = 0; y < rows; ++y) {
            std::uint8_t* line = data + std::ptrdiff_t(y) * stride;
            for (int x = used; x < all; ++x) {
                std::memcpy(line + std::ptrdiff_t(x) * step, line + std::ptrdiff_t(used - 1) * step,
                            std::size_t(step));
            }
        }
        for (int y = rows; y < allRows; ++y) {
            std::memcpy(data + std::ptrdiff_t(y) * stride, data + std::ptrdiff_t(rows - 1) * stride,
                        std::size_t(all) * std::size_t(step));
        }
    }
}

void VideoEncoder::write(std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                         const QuorvexPro::LineSizes& lineSizes) {
    if (frameIndex < 0 || frameIndex > MaxFrameIndex) {
        throw CoreError(AVERROR(EINVAL), "video frame index " + std::to_string(frameIndex) +
                                             " is outside 0 to " + std::to_string(MaxFrameIndex));
    }
    if (frameIndex <= lastIndex) {
        throw CoreError(AVERROR(EINVAL), "video frame index " + std::to_string(frameIndex) +
                                             " does not follow index " + std::to_string(lastIndex));
    }
    if (!planes[0]) {
        throw CoreError(AVERROR(EINVAL), "video frame " + std::to_string(frameIndex) + " has no picture");
    }
    AVFrame* picture = frameFor(planes, lineSizes);
    picture->pts = frameIndex;
    picture->sample_aspect_ratio = sampleAspect;
    // Some encoders (ProRes) write the colour description from the frame, not from the context.
    picture->color_range = encoder->color_range;
    picture->colorspace = encoder->colorspace;
    picture->color_primaries = encoder->color_primaries;
    picture->color_trc = encoder->color_trc;
    markFields(picture, fieldOrder);
    // The queued reference keeps the picture busy until the encoder is done with it.
    std::shared_ptr<AVFrame> queued(av_frame_clone(picture), [](AVFrame* frame) { av_frame_free(&frame); });
    if (!queued) {
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    worker.post([this, queued] { encode(queued.get()); });
    lastIndex = frameIndex;
}

void VideoEncoder::encode(AVFrame* frame) {
    encodeAndWrite(encoder.get(), frame, muxer, stream, packet.get(), "video");
}

void VideoEncoder::finish() {
    worker.post([this] { encode(nullptr); });
    worker.drain();
}

} // namespace RefCore

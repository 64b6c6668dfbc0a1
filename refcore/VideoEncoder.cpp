#include "VideoEncoder.h"

#include "CoreError.h"
#include "PacketWriter.h"
#include "scene/SceneNodes.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <string>

namespace {

int evenRound(double value) { return std::max(2, int(value / 2.0 + 0.5) * 2); }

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

void markFields(AVFrame* frame, AVFieldOrder order) {
    const bool interlaced = order == AV_FIELD_TT || order == AV_FIELD_BB;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    frame->flags = interlaced ? (frame->flags | AV_FRAME_FLAG_INTERLACED) : (frame->flags & ~AV_FRAME_FLAG_INTERLACED);
    if (order == AV_FIELD_TT) {
        frame->flags |= AV_FRAME_FLAG_TOP_FIELD_FIRST;
    }
#else
    frame->interlaced_frame = interlaced ? 1 : 0;
    frame->top_field_first = order == AV_FIELD_TT ? 1 : 0;
#endif
}

} // namespace

VideoEncoder::VideoEncoder(const VideoTrack& videoTrack, const QuorvexPro::NodeInfo& node, AVFormatContext* output)
    : track(videoTrack)
    , muxer(output)
    , packet(av_packet_alloc()) {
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
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = pixelFormat;
    encoder->time_base = track.timeBase;
    encoder->framerate = av_inv_q(track.timeBase);
    // Scaling keeps the picture's display shape.
    encoder->sample_aspect_ratio =
        av_mul_q(track.sampleAspect, AVRational{track.width * height, track.height * width});
    encoder->field_order = track.fieldOrder;
    encoder->color_range = track.colorRange;
    encoder->colorspace = track.colorSpace;
    encoder->color_primaries = track.colorPrimaries;
    encoder->color_trc = track.colorTransfer;
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    openEncoder(encoder.get(), codec, SceneNodes::options(node));

    stream = avformat_new_stream(muxer, nullptr);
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
    prepareConversion();
}

void VideoEncoder::chooseFormat(const QuorvexPro::NodeInfo& node) {
    width = intProperty(node, SceneNodes::Width);
    height = intProperty(node, SceneNodes::Height);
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
            throw CoreError(AVERROR(EINVAL),
                            std::string("the encoder ") + codec->name + " does not take the pixel format " + requested);
        }
    } else if (supports(codec->pix_fmts, track.pixelFormat)) {
        pixelFormat = track.pixelFormat;
    } else {
        pixelFormat = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, track.pixelFormat, 0, nullptr);
    }
}

void VideoEncoder::prepareConversion() {
    wrapped.reset(av_frame_alloc());
    if (!wrapped) {
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    if (width == track.width && height == track.height && pixelFormat == track.pixelFormat) {
        return;
    }
    scaler.reset(sws_getContext(track.width, track.height, track.pixelFormat, width, height, pixelFormat,
                                SWS_BICUBIC, nullptr, nullptr, nullptr));
    converted.reset(av_frame_alloc());
    if (!scaler || !converted) {
        throw CoreError(AVERROR(EINVAL), std::string("cannot convert ") + av_get_pix_fmt_name(track.pixelFormat) +
                                             " to " + av_get_pix_fmt_name(pixelFormat));
    }
    converted->format = pixelFormat;
    converted->width = width;
    converted->height = height;
    const int result = av_frame_get_buffer(converted.get(), 0);
    if (result < 0) {
        throw CoreError(result, "out of memory");
    }
}

AVFrame* VideoEncoder::frameFor(const QuorvexPro::Planes& planes, const QuorvexPro::LineSizes& lineSizes) {
    if (!scaler) {
        // Not reference counted: the encoder copies what it keeps, so the caller's buffers stay the caller's.
        av_frame_unref(wrapped.get());
        wrapped->format = track.pixelFormat;
        wrapped->width = track.width;
        wrapped->height = track.height;
        for (std::size_t i = 0; i < planes.size(); ++i) {
            wrapped->data[i] = const_cast<std::uint8_t*>(planes[i]);
            wrapped->linesize[i] = lineSizes[i];
        }
        return wrapped.get();
    }
    int result = av_frame_make_writable(converted.get());
    if (result < 0) {
        throw CoreError(result, "out of memory");
    }
    result = sws_scale(scaler.get(), planes.data(), lineSizes.data(), 0, track.height, converted->data,
                       converted->linesize);
    if (result < 0) {
        throw CoreError(result, "cannot convert a video frame: " + FFmpeg::errorText(result));
    }
    return converted.get();
}

void VideoEncoder::write(std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                         const QuorvexPro::LineSizes& lineSizes) {
    if (frameIndex <= lastIndex) {
        throw CoreError(AVERROR(EINVAL), "video frame index " + std::to_string(frameIndex) +
                                             " does not follow index " + std::to_string(lastIndex));
    }
    if (!planes[0]) {
        throw CoreError(AVERROR(EINVAL), "video frame " + std::to_string(frameIndex) + " has no picture");
    }
    AVFrame* frame = frameFor(planes, lineSizes);
    frame->pts = frameIndex;
    frame->sample_aspect_ratio = encoder->sample_aspect_ratio;
    markFields(frame, track.fieldOrder);
    encodeAndWrite(encoder.get(), frame, muxer, stream, packet.get(), "video");
    lastIndex = frameIndex;
}

void VideoEncoder::finish() { encodeAndWrite(encoder.get(), nullptr, muxer, stream, packet.get(), "video"); }

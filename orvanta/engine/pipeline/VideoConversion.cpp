/*
 * Brings decoded frames to the size, pixel format and upright orientation of the session's video
 * track with a libavfilter graph, and derives that orientation from the stream's display matrix.
 * convertVideo either passes a fitting frame on as a new reference or runs it through the graph
 * kept in the VideoConverter. buildGraph sets that graph up in a fixed order: the two ends, the
 * chain between them, then the configuration. The converter also records the width, height and
 * pixel format the graph was built for, and a frame that differs in one of them causes a rebuild.
 */
#include "pipeline/VideoConversion.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdio>

namespace Orvanta {
namespace {

constexpr std::size_t DisplayMatrixBytes = 9 * sizeof(std::int32_t);
constexpr int FilterTextBytes = 512;

const std::int32_t* displayMatrix(const AVStream* stream) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
    const AVPacketSideData* side = av_packet_side_data_get(
        stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    // The angle is computed from a 3x3 matrix of 32-bit values, so side data of less than 36 bytes
    // counts as no matrix. The returned pointer borrows the stream's memory.
    if (!side || side->size < DisplayMatrixBytes) {
        return nullptr;
    }
    return reinterpret_cast<const std::int32_t*>(side->data);
#else
    // FFmpeg before 6.1 keeps the display matrix in the stream's side data.
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < DisplayMatrixBytes) {
        return nullptr;
    }
    return reinterpret_cast<const std::int32_t*>(data);
#endif
}

// Whether this FFmpeg's filter takes the option at all: older buffer sources have no colour options.
bool filterHasOption(const AVFilter* filter, const char* name) {
    // The fake-object search looks at the option class itself, so no filter instance has to exist
    // yet. A null filter, or one without an option class, answers false.
    const AVClass* options = filter ? filter->priv_class : nullptr;
    return options && av_opt_find(&options, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

// The callers round the angle to whole degrees first, so this bound accepts just the exact quarter
// turn: 89.6 was rounded to 90 and matches, while 91 is off by 1.0 and does not.
bool near(double theta, double angle) {
    return std::fabs(theta - angle) < 1.0;
}

QString pixelFormatName(int format) {
    const char* name = av_get_pix_fmt_name(AVPixelFormat(format));
    return name ? QString::fromUtf8(name) : QStringLiteral("?");
}

// The graph's ends: a source for frames like this one, and the sink.
int createEnds(VideoConverter& converter, const AVStream* stream, const AVFrame* frame) {
    // A ratio with a zero or negative part means that the aspect is unknown; the source is then
    // told 1/1, square pixels.
    const bool aspectKnown = frame->sample_aspect_ratio.num >= 1 && frame->sample_aspect_ratio.den >= 1;
    char arguments[FilterTextBytes] = {};
    std::snprintf(
        arguments, sizeof(arguments), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
        frame->width, frame->height, frame->format, stream->time_base.num, stream->time_base.den,
        aspectKnown ? frame->sample_aspect_ratio.num : 1, aspectKnown ? frame->sample_aspect_ratio.den : 1);
    std::string source = arguments;
    // Where the source has no colour options, scale reads the colour space and range from each frame.
    const AVFilter* buffer = avfilter_get_by_name("buffer");
    if (frame->colorspace != AVCOL_SPC_UNSPECIFIED && filterHasOption(buffer, "colorspace")) {
        source += ":colorspace=" + std::to_string(int(frame->colorspace));
    }
    if (frame->color_range != AVCOL_RANGE_UNSPECIFIED && filterHasOption(buffer, "range")) {
        source += ":range=" + std::to_string(int(frame->color_range));
    }
    // The graph owns both filter contexts. converter.source and converter.sink only point into it
    // and become invalid when it is freed.
    int result = avfilter_graph_create_filter(&converter.source, buffer, "in", source.c_str(), nullptr,
                                              converter.graph.get());
    if (result < 0) {
        return result;
    }
    return avfilter_graph_create_filter(&converter.sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                        nullptr, converter.graph.get());
}

// Links the source to the sink through the rotation, the scaling and the pixel format of the track.
int linkChain(VideoConverter& converter, const VideoTrackFormat& track) {
    char chain[FilterTextBytes] = {};
    std::snprintf(chain, sizeof(chain), "scale=w=%d:h=%d,format=pix_fmts=%s", track.width, track.height,
                  av_get_pix_fmt_name(track.pixelFormat));
    // The rotation runs first, on the input's own size.
    const std::string filters =
        track.rotationFilter.empty() ? std::string(chain) : track.rotationFilter + "," + chain;

    FFmpeg::FilterInOut outputs(avfilter_inout_alloc());
    FFmpeg::FilterInOut inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) {
        return AVERROR(ENOMEM);
    }
    // The lists are named from the outside of the chain: the source's open output feeds the
    // chain's start, "in", and the chain's end, "out", feeds the sink's open input. The names are
    // duplicated because freeing a list entry frees its name too.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = converter.source;
    outputs->pad_idx = 0;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = converter.sink;
    inputs->pad_idx = 0;
    if (!outputs->name || !inputs->name) {
        return AVERROR(ENOMEM);
    }
    // The parser takes the list heads by address and may free or replace them, so the owners must
    // let go first or they would free the same entries again.
    AVFilterInOut* openInputs = inputs.release();
    AVFilterInOut* openOutputs = outputs.release();
    const int result =
        avfilter_graph_parse_ptr(converter.graph.get(), filters.c_str(), &openInputs, &openOutputs, nullptr);
    // Parsing hands back what it did not link; both lists are freed here in every case.
    inputs.reset(openInputs);
    outputs.reset(openOutputs);
    return result;
}

int buildGraph(VideoConverter& converter, const VideoTrackFormat& track, const AVStream* stream,
               const AVFrame* frame) {
    // The old source and sink point into the old graph, so they are cleared along with it.
    // AV_PIX_FMT_NONE marks the converter as having no usable graph until the configuration at the
    // end has succeeded, even while converter.graph is already set.
    converter.graph.reset();
    converter.source = nullptr;
    converter.sink = nullptr;
    converter.graphPixelFormat = AV_PIX_FMT_NONE;
    converter.graph.reset(avfilter_graph_alloc());
    if (!converter.graph) {
        return AVERROR(ENOMEM);
    }
    int result = createEnds(converter, stream, frame);
    if (result >= 0) {
        result = linkChain(converter, track);
    }
    if (result < 0) {
        return result;
    }
    result = avfilter_graph_config(converter.graph.get(), nullptr);
    if (result < 0) {
        return result;
    }
    converter.graphWidth = frame->width;
    converter.graphHeight = frame->height;
    converter.graphPixelFormat = AVPixelFormat(frame->format);
    return 0;
}

} // namespace

int displayRotationDegrees(const AVStream* stream) {
    const std::int32_t* matrix = displayMatrix(stream);
    const double angle = matrix ? std::round(av_display_rotation_get(matrix)) : 0;
    // A matrix without a usable scale yields NaN, which must be caught here because converting NaN
    // to int is undefined.
    if (std::isnan(angle)) {
        return 0;
    }
    // FFmpeg's angle is counter-clockwise.
    const int clockwise = (-int(angle)) % 360;
    // The remainder keeps the sign of its left operand: an angle of 90 gives -90 and then 270,
    // while an angle of -90 gives 90 directly.
    return clockwise < 0 ? clockwise + 360 : clockwise;
}

std::string rotationFilterFor(const AVStream* stream) {
    const std::int32_t* matrix = displayMatrix(stream);
    if (!matrix) {
        return {};
    }
    const double angle = std::round(av_display_rotation_get(matrix));
    if (std::isnan(angle)) {
        return {};
    }
    double theta = -angle;
    // Moves theta into the range from -0.9 up to 359.1, so that a value just below zero stays near
    // 0 instead of landing near 360. An angle of 90 starts as -90; floor(-89.1 / 360) is -1, and
    // theta becomes 270.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    if (near(theta, 90)) {
        // The angle alone does not show a mirrored picture, but the signs of the matrix entries
        // do. For a clockwise quarter turn, a positive matrix[3] means that a flip comes with it.
        return matrix[3] > 0 ? "transpose=cclock_flip" : "transpose=clock";
    }
    if (near(theta, 180)) {
        // A negative matrix[0] mirrors left to right and a negative matrix[4] top to bottom. Both
        // together are a real half turn; the first alone is a mirror image whose angle also reads
        // as 180.
        if (matrix[0] < 0) {
            return matrix[4] < 0 ? "hflip,vflip" : "hflip";
        }
        return matrix[4] < 0 ? "vflip" : "";
    }
    if (near(theta, 270)) {
        return matrix[3] < 0 ? "transpose=clock_flip" : "transpose=cclock";
    }
    if (near(theta, 0)) {
        return matrix[4] < 0 ? "vflip" : "";
    }
    // Angles off the quarter turns get no filter: 45 leaves the picture as it is, although
    // displayRotationDegrees reports 315 for it.
    return {};
}

Status convertVideo(VideoConverter& converter, const CoreSession& session, const AVStream* stream,
                    const AVFrame* frame, FFmpeg::Frame& output) {
    const VideoTrackFormat& track = session.videoFormat;
    if (track.rotationFilter.empty() && frame->width == track.width && frame->height == track.height &&
        frame->format == track.pixelFormat) {
        // The clone shares the buffers of a reference-counted frame instead of copying its pixels,
        // and output owns that new reference.
        output.reset(av_frame_clone(frame));
        return output ? Status() : Status::outOfMemory();
    }
    const bool graphFits = converter.graph && converter.graphPixelFormat != AV_PIX_FMT_NONE &&
                           converter.graphWidth == frame->width && converter.graphHeight == frame->height &&
                           converter.graphPixelFormat == frame->format;
    if (!graphFits) {
        const QString from = QStringLiteral("%1x%2 %3")
                                 .arg(frame->width)
                                 .arg(frame->height)
                                 .arg(pixelFormatName(frame->format));
        const QString to = QStringLiteral("%1x%2 %3")
                               .arg(track.width)
                               .arg(track.height)
                               .arg(pixelFormatName(track.pixelFormat));
        const int result = buildGraph(converter, track, stream, frame);
        if (result < 0) {
            // A half-built graph is never used.
            converter.graphPixelFormat = AV_PIX_FMT_NONE;
            return Status::failure(result, QStringLiteral("Cannot convert the video format %1 to %2 (%3)")
                                               .arg(from, to, ffmpegError(result)));
        }
        const QString rotation =
            track.rotationFilter.empty()
                ? QString()
                : QStringLiteral(" (rotation: %1)").arg(QString::fromStdString(track.rotationFilter));
        // Reached only after a rebuild, so the log gets one line per built graph and not one per
        // frame.
        session.log(QStringLiteral("Converting video %1 to the track format %2%3").arg(from, to, rotation));
    }
    // With the keep-reference flag the source takes a reference of its own and leaves the caller's
    // frame as it was, which is what makes the const_cast acceptable.
    int result = av_buffersrc_add_frame_flags(converter.source, const_cast<AVFrame*>(frame),
                                              AV_BUFFERSRC_FLAG_KEEP_REF);
    if (result < 0) {
        return Status::failure(result,
                               QStringLiteral("Video conversion failed (%1)").arg(ffmpegError(result)));
    }
    output.reset(av_frame_alloc());
    if (!output) {
        return Status::outOfMemory();
    }
    // Every filter in the chain gives one frame for each frame it takes, so a single pull empties
    // the graph. A sink that has nothing to give returns a negative code and counts as a failure
    // here.
    result = av_buffersink_get_frame(converter.sink, output.get());
    if (result < 0) {
        return Status::failure(result,
                               QStringLiteral("Video conversion failed (%1)").arg(ffmpegError(result)));
    }
    return {};
}

} // namespace Orvanta

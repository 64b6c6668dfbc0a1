/*
 * Opens a media file with FFmpeg and copies its container and stream properties into plain values.
 * Opening comes first, then reading the stream information, and a failure at either step returns
 * its own code. Missing numbers become zero and missing names an empty string.
 */
#include "engine/MediaProbe.h"

#include "engine/NativeFileName.h"
#include "ffmpeg/Handles.h"
#include "pipeline/VideoConversion.h"

#include <QDir>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Orvanta {
namespace {

// FFmpeg's name functions return null for values they do not know, such as a pixel format of -1.
QString nameOrEmpty(const char* name) {
    return name ? QString::fromUtf8(name) : QString();
}

MediaProbe::Stream streamOf(const AVStream* stream) {
    const AVCodecParameters* p = stream->codecpar;
    MediaProbe::Stream result;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(p->codec_id);
    result.codec = descriptor ? nameOrEmpty(descriptor->long_name) : QString();
    result.bitRate = p->bit_rate > 0 ? p->bit_rate : 0;
    switch (p->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        result.kind = MediaProbe::Video;
        result.width = p->width;
        result.height = p->height;
        result.pixelFormat = nameOrEmpty(av_get_pix_fmt_name(AVPixelFormat(p->format)));
        result.rotationDegrees = displayRotationDegrees(stream);
        // An unknown rate has a zero part, so the pair is copied only when both are positive:
        // 30000/1001 stays exact, while 0/1 leaves both at 0.
        if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
            result.frameRateNumerator = stream->avg_frame_rate.num;
            result.frameRateDenominator = stream->avg_frame_rate.den;
        }
        // FFmpeg has a name for the unspecified value too; without this test it would show as if
        // the file stated it.
        if (p->color_space != AVCOL_SPC_UNSPECIFIED) {
            result.colorSpace = nameOrEmpty(av_color_space_name(p->color_space));
        }
        if (p->color_primaries != AVCOL_PRI_UNSPECIFIED) {
            result.colorPrimaries = nameOrEmpty(av_color_primaries_name(p->color_primaries));
        }
        if (p->color_trc != AVCOL_TRC_UNSPECIFIED) {
            result.colorTransfer = nameOrEmpty(av_color_transfer_name(p->color_trc));
        }
        break;
    case AVMEDIA_TYPE_AUDIO:
        result.kind = MediaProbe::Audio;
        result.sampleRate = p->sample_rate;
        result.channels = p->ch_layout.nb_channels;
        result.channelLayout = QString::fromStdString(FFmpeg::layoutText(p->ch_layout));
        result.sampleFormat = nameOrEmpty(av_get_sample_fmt_name(AVSampleFormat(p->format)));
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        result.kind = MediaProbe::Subtitle;
        break;
    // Data and attachment streams keep the kind OtherStream, along with the codec and bit rate set
    // above.
    default:
        break;
    }
    return result;
}

// The kind becomes the Status code, so callers can tell the step that failed; FFmpeg's own error
// code appears only as text in the message.
Status failure(MediaProbe::Failure kind, const char* what, const QString& path, int code) {
    return Status::failure(kind,
                           QStringLiteral("%1 \"%2\" (%3)")
                               .arg(QLatin1String(what), QDir::toNativeSeparators(path), ffmpegError(code)));
}

} // namespace

Result<MediaProbe> MediaProbe::of(const QString& path) {
    AVFormatContext* raw = nullptr;
    if (const int opened = avformat_open_input(&raw, nativeFileName(path).constData(), nullptr, nullptr);
        opened < 0) {
        return failure(CannotOpen, "Cannot open", path, opened);
    }
    // FFmpeg frees the context itself when opening fails, so ownership starts only here, and each
    // later return closes the input.
    const FFmpeg::InputFormat input(raw);
    if (const int found = avformat_find_stream_info(input.get(), nullptr); found < 0) {
        return failure(NoStreamInfo, "Cannot read the streams of", path, found);
    }
    MediaProbe probe;
    probe.format = nameOrEmpty(input->iformat->long_name ? input->iformat->long_name : input->iformat->name);
    // An unknown duration is AV_NOPTS_VALUE, a large negative number, and becomes 0.
    probe.durationMicroseconds = input->duration > 0 ? input->duration : 0;
    probe.bitRate = input->bit_rate > 0 ? input->bit_rate : 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        probe.streams.append(streamOf(input->streams[i]));
    }
    return probe;
}

} // namespace Orvanta

#include "pipeline/SessionOpening.h"

#include "QuorvexPro/Keys.h"
#include "engine/LogFolder.h"
#include "pipeline/RepairLimits.h"
#include "pipeline/VideoConversion.h"

#include <QDir>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Orvanta {
namespace {

namespace Keys = QuorvexPro::Keys;
constexpr std::size_t MaxPlanarChannels = 8;
constexpr AVRational FallbackFrameRate{25, 1};

void putName(QuorvexPro::Description& track, const char* key, const char* name, bool specified) {
    if (specified && name) {
        track[key] = std::string(name);
    }
}

std::string fieldOrder(const AVFrame* frame, const AVCodecContext* decoder) {
    if (frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
        const bool interlaced = frame->flags & AV_FRAME_FLAG_INTERLACED;
        const bool topFirst = frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
        const bool interlaced = frame->interlaced_frame;
        const bool topFirst = frame->top_field_first;
#endif
        return interlaced ? (topFirst ? "tff" : "bff") : "progressive";
    }
    switch (decoder->field_order) {
    case AV_FIELD_TT:
    case AV_FIELD_BT:
        return "tff";
    case AV_FIELD_BB:
    case AV_FIELD_TB:
        return "bff";
    default:
        return "progressive";
    }
}

// A time base taken for a frame rate (a WMV's 1000 fps): the rate the first frames' timestamps show, when
// they show one within the limit; else the nominal rate stays, to be refused.
AVRational rateFromTimestamps(const TranscodeState& state, AVRational nominal) {
    const AVRational measured = state.early.measuredRate;
    if (measured.num < 1 || !RepairLimits::checkFrameRate(measured).ok()) {
        return nominal;
    }
    state.session.log(QStringLiteral("The input states %1 fps, but its timestamps show %2 fps; using %2 fps")
                          .arg(av_q2d(nominal))
                          .arg(av_q2d(measured)));
    return measured;
}

// The video track's frame rate: the stated or guessed one, the one the timestamps show when that is beyond
// the limit, or 25 fps when none is known.
Result<AVRational> videoFrameRate(const TranscodeState& state, const AVFrame* frame) {
    AVRational rate = av_guess_frame_rate(state.input, state.videoStream, const_cast<AVFrame*>(frame));
    if (!RepairLimits::checkFrameRate(rate).ok()) {
        rate = rateFromTimestamps(state, rate);
    }
    if (rate.num < 1 || rate.den < 1) {
        state.session.log(QStringLiteral("Unknown frame rate, using 25 fps"));
        rate = FallbackFrameRate;
    }
    if (Status status = RepairLimits::checkFrameRate(rate); !status.ok()) {
        return status;
    }
    return rate;
}

// Fixes the video track's format and gives the timeline's frame rate.
Result<AVRational> describeVideo(VideoTrackFormat& format, const TranscodeState& state, const AVFrame* frame,
                                 QuorvexPro::Description& track) {
    const AVCodecContext* decoder = state.videoDecoder;
    int width = frame ? frame->width : decoder->width;
    int height = frame ? frame->height : decoder->height;
    const int pixelFormat = frame ? frame->format : decoder->pix_fmt;
    const char* formatName = av_get_pix_fmt_name(AVPixelFormat(pixelFormat));
    if (width < 1 || height < 1 || !formatName) {
        return Status::failure(AVERROR_INVALIDDATA,
                               QStringLiteral("Cannot determine the video format of the input file"));
    }
    const Result<AVRational> frameRate = videoFrameRate(state, frame);
    if (!frameRate.ok()) {
        return frameRate.status();
    }
    const AVRational rate = frameRate.value();
    AVRational aspect =
        av_guess_sample_aspect_ratio(state.input, state.videoStream, const_cast<AVFrame*>(frame));
    if (aspect.num < 1 || aspect.den < 1) {
        aspect = AVRational{1, 1};
    }
    format.rotationFilter = rotationFilterFor(state.videoStream);
    if (format.rotationFilter.find("transpose") != std::string::npos) {
        std::swap(width, height);
        std::swap(aspect.num, aspect.den);
    }
    format.width = width;
    format.height = height;
    format.pixelFormat = AVPixelFormat(pixelFormat);

    track[Keys::Type] = std::string(Keys::TypeVideo);
    track[Keys::Width] = std::int64_t(width);
    track[Keys::Height] = std::int64_t(height);
    track[Keys::Format] = std::string(formatName);
    track[Keys::TimebaseNum] = std::int64_t(rate.den);
    track[Keys::TimebaseDen] = std::int64_t(rate.num);
    track[Keys::AspectNum] = std::int64_t(aspect.num);
    track[Keys::AspectDen] = std::int64_t(aspect.den);
    track[Keys::FieldOrder] = fieldOrder(frame, decoder);
    const auto range = frame ? frame->color_range : decoder->color_range;
    const auto space = frame ? frame->colorspace : decoder->colorspace;
    const auto primaries = frame ? frame->color_primaries : decoder->color_primaries;
    const auto transfer = frame ? frame->color_trc : decoder->color_trc;
    putName(track, Keys::ColorRange, av_color_range_name(range), range != AVCOL_RANGE_UNSPECIFIED);
    putName(track, Keys::ColorSpace, av_color_space_name(space), space != AVCOL_SPC_UNSPECIFIED);
    putName(track, Keys::ColorPrimaries, av_color_primaries_name(primaries),
            primaries != AVCOL_PRI_UNSPECIFIED);
    putName(track, Keys::ColorTransfer, av_color_transfer_name(transfer), transfer != AVCOL_TRC_UNSPECIFIED);
    return rate;
}

Status describeAudio(AudioTrackFormat& audioFormat, const TranscodeState& state,
                     QuorvexPro::Description& track) {
    const AudioQueue& queued = state.early.audio;
    const AVFrame* first = queued.empty() ? nullptr : queued.frames.front().get();
    const int rate = first ? first->sample_rate : state.audioDecoder->sample_rate;
    auto format = AVSampleFormat(first ? first->format : state.audioDecoder->sample_fmt);
    const AVChannelLayout& layout = first ? first->ch_layout : state.audioDecoder->ch_layout;
    // The sample writer passes at most 8 plane pointers.
    if (av_sample_fmt_is_planar(format) && std::size_t(layout.nb_channels) > MaxPlanarChannels) {
        format = av_get_packed_sample_fmt(format);
    }
    const char* formatName = av_get_sample_fmt_name(format);
    const QString description = QString::fromStdString(FFmpeg::layoutText(layout));
    if (rate < 1 || !formatName || layout.nb_channels < 1 || description.isEmpty() ||
        audioFormat.layout.copyFrom(layout) < 0) {
        return Status::failure(AVERROR_INVALIDDATA,
                               QStringLiteral("Cannot determine the audio format of the input file"));
    }
    audioFormat.sampleRate = rate;
    audioFormat.sampleFormat = format;
    track[Keys::Type] = std::string(Keys::TypeAudio);
    track[Keys::SamplingRate] = std::int64_t(rate);
    track[Keys::Format] = std::string(formatName);
    track[Keys::ChannelLayout] = description.toStdString();
    return {};
}

std::int64_t firstTimestamp(const TranscodeState& state, const AVFrame* videoFrame) {
    if (videoFrame) {
        return videoFrame->best_effort_timestamp == AV_NOPTS_VALUE
                   ? AV_NOPTS_VALUE
                   : av_rescale_q(videoFrame->best_effort_timestamp, state.videoStream->time_base,
                                  AV_TIME_BASE_Q);
    }
    const AudioQueue& queued = state.early.audio;
    if (queued.empty() || queued.frames.front()->best_effort_timestamp == AV_NOPTS_VALUE) {
        return AV_NOPTS_VALUE;
    }
    return av_rescale_q(queued.frames.front()->best_effort_timestamp, state.audioStream->time_base,
                        AV_TIME_BASE_Q);
}

// Audio that starts before the first picture is kept: the timeline starts that many whole frames earlier, on
// the video's frame grid, and the first picture is repeated over them. Less than a frame (AAC priming) is
// trimmed as before.
std::int64_t audioLead(const TranscodeState& state, const Timeline& grid, std::int64_t videoStart) {
    const AudioQueue& queued = state.early.audio;
    if (queued.empty() || queued.frames.front()->best_effort_timestamp == AV_NOPTS_VALUE) {
        return 0;
    }
    const std::int64_t audioStart = av_rescale_q(queued.frames.front()->best_effort_timestamp,
                                                 state.audioStream->time_base, AV_TIME_BASE_Q);
    // Timestamps far apart that the queued sound does not fill are no lead but a disagreement of the streams.
    if (videoStart - audioStart > queued.duration + AudioJumpTolerance) {
        return 0;
    }
    const std::int64_t frames =
        av_rescale_q_rnd(videoStart - audioStart, AV_TIME_BASE_Q, av_inv_q(grid.frameRate), AV_ROUND_DOWN);
    return frames >= 1 ? grid.framesToUs(frames) : 0;
}

// Where the timeline starts in input time, from the first frame's timestamp. A stream the scene does not
// encode still anchors it by its start, so that the output lines up as one with both streams would: sound
// that starts late follows silence, sound that starts early keeps its whole frames of lead. The grid is the
// timeline's frame rate, which that stream sets when it is the video.
std::int64_t timelineOrigin(Timeline& grid, const TranscodeState& state, const AVFrame* videoFrame,
                            std::int64_t first) {
    const AVStream* unused = state.unusedStream;
    if (!unused || unused->start_time == AV_NOPTS_VALUE) {
        return videoFrame ? first - audioLead(state, grid, first) : first;
    }
    const std::int64_t unusedStart = av_rescale_q(unused->start_time, unused->time_base, AV_TIME_BASE_Q);
    if (!videoFrame) {
        // On the frame grid of the video that is not decoded.
        const AVRational rate = av_guess_frame_rate(state.input, const_cast<AVStream*>(unused), nullptr);
        if (rate.num >= 1 && rate.den >= 1) {
            grid.frameRate = rate;
        }
    }
    const std::int64_t videoStart = videoFrame ? first : unusedStart;
    const std::int64_t lead = videoStart - (videoFrame ? unusedStart : first);
    if (lead > JumpThreshold || (lead <= 0 && videoFrame)) {
        // Far apart, the streams disagree: the decoded one keeps its own start.
        return first;
    }
    const std::int64_t frames =
        lead > 0 ? av_rescale_q_rnd(lead, AV_TIME_BASE_Q, av_inv_q(grid.frameRate), AV_ROUND_DOWN) : 0;
    return videoStart - grid.framesToUs(frames);
}

// The item's text when the core refuses a session: its number and where the core's log tells the reason.
QString sessionOpenFailure(int result) {
    // The interface gives only a number; the core writes its reason into its log.
    const QString logs = QDir::toNativeSeparators(QDir(logFolder()).absolutePath());
    return QStringLiteral("Failed to open encoding session (error %1); the core's log in \"%2\" says why")
        .arg(coreResultText(result))
        .arg(logs);
}

} // namespace

bool nominalRateBeyondLimit(const TranscodeState& state, const AVFrame* videoFrame) {
    const AVRational rate =
        av_guess_frame_rate(state.input, state.videoStream, const_cast<AVFrame*>(videoFrame));
    return !RepairLimits::checkFrameRate(rate).ok();
}

Result<TimelineStart> openSession(CoreSession& session, const TranscodeState& state,
                                  const AVFrame* videoFrame) {
    QuorvexPro::SessionRecord record;
    record.session[Keys::Filename] = session.outputPath;
    Timeline grid;
    grid.frameRate = state.timeline.frameRate;
    if (state.videoStream) {
        QuorvexPro::Description track;
        const Result<AVRational> rate = describeVideo(session.videoFormat, state, videoFrame, track);
        if (!rate.ok()) {
            return rate.status();
        }
        grid.frameRate = rate.value();
        session.videoTrack = 0;
        record.tracks.push_back(std::move(track));
    }
    if (state.audioStream) {
        QuorvexPro::Description track;
        if (Status status = describeAudio(session.audioFormat, state, track); !status.ok()) {
            return status;
        }
        session.audioTrack = int(record.tracks.size());
        record.tracks.push_back(std::move(track));
    }
    const int result = session.client->open(record);
    if (result < 0) {
        return Status::failure(result, sessionOpenFailure(result));
    }
    session.open = true;
    TimelineStart start;
    if (const std::int64_t first = firstTimestamp(state, videoFrame); first != AV_NOPTS_VALUE) {
        start.origin = timelineOrigin(grid, state, videoFrame, first);
    }
    start.frameRate = grid.frameRate;
    return start;
}

} // namespace Orvanta

/*
 * Holds what an input asks for against fixed bounds and returns either success or a failure whose
 * text names the limit. The two repair checks add the new request to what was already repaired,
 * convert the sum to microseconds and compare it with one shared allowance. They only read the
 * state, so the counters are the caller's to update.
 */
#include "pipeline/RepairLimits.h"

#include <algorithm>

namespace Orvanta::RepairLimits {
namespace {

QString seconds(std::int64_t us) {
    return QString::number(double(us) / 1e6, 'f', 1);
}

// An unknown start stays AV_NOPTS_VALUE, so that it is not mistaken for a start at zero.
std::int64_t startUs(const AVStream* stream) {
    return stream && stream->start_time != AV_NOPTS_VALUE
               ? av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q)
               : AV_NOPTS_VALUE;
}

// Microseconds of repeated frames or of silence that repair may add to one stream of this input: its duration
// (without the spread of its streams' start times, which is what a crafted offset inflates) plus the margin.
std::int64_t repairAllowanceUs(const TranscodeState& state) {
    if (!state.input || state.input->duration <= 0) {
        return UnknownDurationAllowanceUs;
    }
    std::int64_t spread = 0;
    const std::int64_t video = startUs(state.videoStream);
    const std::int64_t audio = startUs(state.audioStream);
    if (video != AV_NOPTS_VALUE && audio != AV_NOPTS_VALUE) {
        spread = std::llabs(video - audio);
    }
    // For a 100 s input whose audio starts 30 s after its video, this gives 70 + 60 = 130 s.
    return std::max<std::int64_t>(0, state.input->duration - spread) + RepairMarginUs;
}

Status refuse(const TranscodeState& state, const QString& what, std::int64_t askedUs) {
    return Status::failure(
        AVERROR_INVALIDDATA,
        QStringLiteral("The input's timestamps ask for %1 s of %2; repair adds at most %3 s to this input "
                       "(its duration plus %4 s)")
            .arg(seconds(askedUs), what, seconds(repairAllowanceUs(state)), seconds(RepairMarginUs)));
}

} // namespace

// Counts the total, not the single request, so many small holes cannot add up past the allowance.
// At 25 fps and 130 s allowed, 3250 repeats pass and 3251 fail.
Status checkRepeatedFrames(const TranscodeState& state, std::int64_t newRepeats) {
    if (newRepeats <= 0 || state.timeline.frameRate.num < 1 || state.timeline.frameRate.den < 1) {
        return {};
    }
    const std::int64_t askedUs = av_rescale_q(state.video.framesRepeated + newRepeats,
                                              av_inv_q(state.timeline.frameRate), AV_TIME_BASE_Q);
    return askedUs > repairAllowanceUs(state)
               ? refuse(state, QStringLiteral("repeated video frames"), askedUs)
               : Status();
}

Status checkSilence(const TranscodeState& state, std::int64_t newSamples) {
    if (newSamples <= 0 || state.session.audioFormat.sampleRate < 1) {
        return {};
    }
    const std::int64_t askedUs =
        av_rescale(state.audio.silenceAdded + newSamples, 1000000, state.session.audioFormat.sampleRate);
    return askedUs > repairAllowanceUs(state) ? refuse(state, QStringLiteral("silence"), askedUs) : Status();
}

// A rate that is not positive passes, as there is nothing to judge yet; exactly 300 fps passes
// too.
Status checkFrameRate(AVRational rate) {
    if (rate.num < 1 || rate.den < 1 || av_cmp_q(rate, AVRational{MaxFrameRate, 1}) <= 0) {
        return {};
    }
    return Status::failure(
        AVERROR_INVALIDDATA,
        QStringLiteral("The input asks for a frame rate of %1 fps; Orvanta encodes at most %2 fps")
            .arg(av_q2d(rate))
            .arg(MaxFrameRate));
}

Status checkPictureSize(int width, int height) {
    // Both limits apply: 16384x4096 is just within the pixel count, 16384x4097 is beyond it.
    if (width <= MaxPictureSide && height <= MaxPictureSide &&
        std::int64_t(width) * height <= MaxPicturePixels) {
        return {};
    }
    return Status::failure(
        AVERROR_INVALIDDATA,
        QStringLiteral("The input's pictures are %1x%2 pixels; Orvanta takes pictures of at "
                       "most %3 pixels per side and %4 megapixels")
            .arg(width)
            .arg(height)
            .arg(MaxPictureSide)
            .arg(MaxPicturePixels / (1024 * 1024)));
}

} // namespace Orvanta::RepairLimits

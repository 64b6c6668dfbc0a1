#include "pipeline/VideoTiming.h"

#include "pipeline/AudioTiming.h"
#include "pipeline/RepairLimits.h"
#include "pipeline/SessionOpening.h"
#include "pipeline/VideoConversion.h"

#include <climits>
#include <cstdlib>
#include <optional>

namespace Orvanta {
namespace {

constexpr std::int64_t VideoToleranceWindow = 100000; // 0.1 s worth of frames

// Where a frame goes: its output index, and whether the held audio waits for this frame's jump.
struct VideoTarget {
    std::int64_t index = 0;
    bool releasesAudio = false;
};

AVRational frameDuration(const Timeline& timeline) {
    return av_inv_q(timeline.frameRate);
}

std::int64_t usToFrameIndex(const Timeline& timeline, std::int64_t us) {
    return av_rescale_q_rnd(us, AV_TIME_BASE_Q, frameDuration(timeline), AV_ROUND_NEAR_INF);
}

Status writeFrame(const CoreSession& session, const VideoPlacement& video, const AVFrame* frame) {
    QuorvexPro::Planes planes{};
    QuorvexPro::LineSizes lines{};
    for (std::size_t i = 0; i < planes.size(); ++i) {
        planes[i] = frame->data[i];
        lines[i] = frame->linesize[i];
    }
    const int result = session.client->writeVideo(session.videoTrack, video.framesWritten, planes, lines);
    if (result < 0) {
        return Status::failure(result, QStringLiteral("Encoding failed at video frame %1 (error %2)")
                                           .arg(video.framesWritten)
                                           .arg(coreResultText(result)));
    }
    return {};
}

std::int64_t frameTimeUs(const TranscodeState& state, const AVFrame* frame) {
    return av_rescale_q(frame->best_effort_timestamp, state.videoStream->time_base, AV_TIME_BASE_Q);
}

std::int64_t toleranceUs(const Timeline& timeline) {
    const std::int64_t frames = av_rescale_q(VideoToleranceWindow, AV_TIME_BASE_Q, frameDuration(timeline));
    return timeline.framesToUs(std::max<std::int64_t>(1, frames));
}

// The output index a frame's timestamp asks for under the current shift, without jump handling.
std::int64_t askedIndex(const TranscodeState& state, const AVFrame* frame) {
    const Timeline& timeline = state.timeline;
    return usToFrameIndex(timeline, frameTimeUs(state, frame) - timeline.origin + timeline.videoShift);
}

// A suspect is a corrupted timestamp only when it disagrees with both neighbours: the frame after it returns
// to the line of the frames before it. A frame that the next one follows in time is a pause (screen
// recorders write single frames between them), and its step stands.
bool confirmsSuspect(const TranscodeState& state, const AVFrame* next) {
    if (next->best_effort_timestamp == AV_NOPTS_VALUE) {
        return false;
    }
    const std::int64_t line = state.video.framesWritten + 1;
    if (std::llabs(state.timeline.framesToUs(askedIndex(state, next) - line)) <=
        toleranceUs(state.timeline)) {
        return false;
    }
    return frameTimeUs(state, next) > frameTimeUs(state, state.video.suspectFrame.get());
}

// The output index a frame's timestamp asks for, with jumps absorbed into the video shift; none for a step
// in a format with discontinuities that the next frame must confirm first (unless it is confirmed already).
std::optional<VideoTarget> targetFor(TranscodeState& state, const AVFrame* frame, bool confirmed) {
    const VideoPlacement& video = state.video;
    Timeline& timeline = state.timeline;
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        return VideoTarget{video.framesWritten};
    }
    const std::int64_t t = frameTimeUs(state, frame);
    if (timeline.origin == AV_NOPTS_VALUE) {
        timeline.origin = t - timeline.framesToUs(video.framesWritten);
    }
    const std::int64_t tolerance = toleranceUs(timeline);
    const std::int64_t now = timeline.framesToUs(video.framesWritten);
    const int sampleRate = state.audioConverter.trackSampleRate;
    const bool audioKnown = state.session.audioTrack >= 0 && state.audio.started && sampleRate >= 1;
    const std::int64_t audio =
        audioKnown ? av_rescale(audioPosition(state.audio, state.audioConverter), 1000000, sampleRate)
                   : AV_NOPTS_VALUE;
    const std::int64_t lead = audioKnown ? audio - now : AV_NOPTS_VALUE;
    const bool atStart = video.framesWritten == 0;

    auto indexFor = [&](std::int64_t shift) { return usToFrameIndex(timeline, t - timeline.origin + shift); };
    std::int64_t target = indexFor(timeline.videoShift);
    const std::int64_t difference = timeline.framesToUs(target - video.framesWritten);
    const bool jump = timeline.isJump(difference, tolerance, atStart, lead);
    const bool adopted = jump && timeline.adoptsLastJump(timeline.videoShift, now, [&](std::int64_t shift) {
        return timeline.isJump(timeline.framesToUs(indexFor(shift) - video.framesWritten), tolerance, atStart,
                               lead);
    });
    if (!adopted && !atStart && !confirmed && timeline.discontinuous && std::llabs(difference) > tolerance) {
        // One corrupted timestamp must not move the rest of the file: the next frame decides.
        return std::nullopt;
    }
    if (!jump) {
        return VideoTarget{target};
    }
    const std::int64_t jumpFrames = target - video.framesWritten;
    bool releasesAudio = false;
    QString outcome;
    if (adopted) {
        timeline.videoShift = timeline.lastJumpShift;
        outcome = QStringLiteral("shifted as the audio (to frame %1)");
    } else {
        std::int64_t position = now;
        if (!state.audio.held.empty()) {
            if (audio != AV_NOPTS_VALUE) {
                position = std::max(now, audio);
            }
            releasesAudio = true;
        }
        timeline.videoShift = timeline.origin + position - t;
        // The frame lands on the frame grid: record the shift it really gets, which the audio adopts.
        timeline.videoShift = timeline.lastJumpShift =
            timeline.framesToUs(indexFor(timeline.videoShift)) - (t - timeline.origin);
        timeline.lastJumpPosition = position;
        outcome = indexFor(timeline.videoShift) > video.framesWritten
                      ? QStringLiteral("continuing after the audio (at frame %1)")
                      : QStringLiteral("continuing without a gap");
    }
    target = indexFor(timeline.videoShift);
    if (outcome.contains(QStringLiteral("%1"))) {
        outcome = outcome.arg(target);
    }
    state.session.log(QStringLiteral("Video timestamp jump by %1 frames at frame %2, %3")
                          .arg(jumpFrames)
                          .arg(video.framesWritten)
                          .arg(outcome));
    return VideoTarget{target, releasesAudio};
}

// Writes a frame at an output index: a frame one slot late takes the next one, earlier ones are dropped,
// a gap is filled by repeating the last frame. The frame of a jump that the held audio waits for then
// releases that audio.
Status writeAt(TranscodeState& state, const AVFrame* frame, VideoTarget target) {
    VideoPlacement& video = state.video;
    const bool late = target.index == video.framesWritten - 1 && !video.lastPlacedLate;
    video.lastPlacedLate = late;
    if (late) {
        // Jittered timestamps: a frame one slot late takes the next slot, which its successor left free.
        target.index = video.framesWritten;
    }
    if (target.index < video.framesWritten) {
        ++video.framesDropped;
        return {};
    }
    if (Status status = RepairLimits::checkRepeatedFrames(state, target.index - video.framesWritten);
        !status.ok()) {
        return status;
    }
    FFmpeg::Frame converted;
    if (Status status =
            convertVideo(state.videoConverter, state.session, state.videoStream, frame, converted);
        !status.ok()) {
        return status;
    }
    const AVFrame* repeatSource = video.lastWrittenFrame ? video.lastWrittenFrame.get() : converted.get();
    while (video.framesWritten < target.index) {
        if (state.cancelled()) {
            return Status::cancelled();
        }
        if (Status status = writeFrame(state.session, video, repeatSource); !status.ok()) {
            return status;
        }
        ++video.framesWritten;
        ++video.framesRepeated;
    }
    if (Status status = writeFrame(state.session, video, converted.get()); !status.ok()) {
        return status;
    }
    ++video.framesWritten;
    video.lastWrittenFrame = std::move(converted);
    if (target.releasesAudio) {
        return releaseHeldAudio(state);
    }
    return {};
}

// A confirmed suspect goes through the jump handling; a rejected one is a corrupted timestamp and takes the
// next slot, as a frame without timestamp would.
Status placeSuspect(TranscodeState& state, bool confirmed) {
    FFmpeg::Frame suspect = std::move(state.video.suspectFrame);
    if (confirmed) {
        return writeAt(state, suspect.get(), *targetFor(state, suspect.get(), true));
    }
    const std::int64_t off = askedIndex(state, suspect.get()) - state.video.framesWritten;
    state.session.log(
        QStringLiteral("Video timestamp off by %1 frames at frame %2 and not followed by the next frame, "
                       "placed in sequence")
            .arg(off)
            .arg(state.video.framesWritten));
    return writeAt(state, suspect.get(), VideoTarget{state.video.framesWritten});
}

Status placeVideoFrame(TranscodeState& state, const AVFrame* frame) {
    if (state.video.suspectFrame) {
        if (Status status = placeSuspect(state, confirmsSuspect(state, frame)); !status.ok()) {
            return status;
        }
    }
    const std::optional<VideoTarget> target = targetFor(state, frame, false);
    if (!target) {
        state.video.suspectFrame.reset(av_frame_clone(frame));
        return state.video.suspectFrame ? Status() : Status::outOfMemory();
    }
    return writeAt(state, frame, *target);
}

// The rate that two frames' timestamps show: one frame per step, in the stream's time base; none without a
// forward step.
AVRational measuredRate(const TranscodeState& state, const AVFrame* first, const AVFrame* second) {
    if (first->best_effort_timestamp == AV_NOPTS_VALUE || second->best_effort_timestamp == AV_NOPTS_VALUE ||
        second->best_effort_timestamp <= first->best_effort_timestamp) {
        return AVRational{-1, 1};
    }
    const AVRational base = state.videoStream->time_base;
    AVRational rate{0, 1};
    av_reduce(&rate.num, &rate.den, base.den,
              std::int64_t(base.num) * (second->best_effort_timestamp - first->best_effort_timestamp),
              INT_MAX);
    return rate;
}

// Opens the session (unless the audio did) and places the frame held for the rate.
Status openAndPlaceProbe(TranscodeState& state) {
    const FFmpeg::Frame probe = std::move(state.video.rateProbeFrame);
    if (!state.session.open) {
        if (Status status = openSession(state, probe.get()); !status.ok()) {
            return status;
        }
    }
    return placeVideoFrame(state, probe.get());
}

} // namespace

Status acceptVideoFrame(TranscodeState& state, const AVFrame* frame) {
    VideoPlacement& video = state.video;
    if (!state.session.open && !video.rateProbeFrame && video.measuredRate.num == 0 &&
        nominalRateBeyondLimit(state, frame)) {
        // The next frame's timestamp shows the rate the frames really have.
        video.rateProbeFrame.reset(av_frame_clone(frame));
        return video.rateProbeFrame ? Status() : Status::outOfMemory();
    }
    if (video.rateProbeFrame) {
        video.measuredRate = measuredRate(state, video.rateProbeFrame.get(), frame);
        if (Status status = openAndPlaceProbe(state); !status.ok()) {
            return status;
        }
    }
    if (!state.session.open) {
        if (Status status = openSession(state, frame); !status.ok()) {
            return status;
        }
    }
    return placeVideoFrame(state, frame);
}

Status finishVideo(TranscodeState& state) {
    if (state.video.rateProbeFrame) {
        // A single frame shows no rate.
        if (Status status = openAndPlaceProbe(state); !status.ok()) {
            return status;
        }
    }
    // The last frame has no next one to disagree with: like a frame after a pause, it stays where it says.
    return state.video.suspectFrame ? placeSuspect(state, true) : Status();
}

} // namespace Orvanta

#include "pipeline/VideoTiming.h"

#include "pipeline/AudioTiming.h"
#include "pipeline/RepairLimits.h"
#include "pipeline/VideoConversion.h"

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

// What one call of the video timing works with: the parts it changes, and the state it reads as it stands at
// each decision.
struct VideoStep {
    VideoPlacement& video;
    VideoConverter& converter;
    const TranscodeState& state;
    const HeldAudioRelease& releaseAudio;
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
    return usToFrameIndex(timeline, frameTimeUs(state, frame) - timeline.origin + state.video.jumps.shift);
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

// Where a frame stands when it is placed: its time, the tolerance, the video position, where the audio is
// and how far it has gone ahead (none before audio was placed), all in microseconds.
struct VideoFrameTime {
    std::int64_t us = 0;
    std::int64_t tolerance = 0;
    std::int64_t now = 0;
    AudioReach audio;
    std::int64_t audioLead = AV_NOPTS_VALUE;
};

VideoFrameTime frameTime(const TranscodeState& state, const AVFrame* frame) {
    const VideoPlacement& video = state.video;
    const Timeline& timeline = state.timeline;
    VideoFrameTime at;
    at.us = frameTimeUs(state, frame);
    at.tolerance = toleranceUs(timeline);
    at.now = timeline.framesToUs(video.framesWritten);
    at.audio = audioReach(state);
    if (at.audio.positionUs != AV_NOPTS_VALUE) {
        at.audioLead = at.audio.positionUs - at.now;
    }
    return at;
}

std::int64_t indexUnder(const Timeline& timeline, const VideoFrameTime& at, std::int64_t shift) {
    return usToFrameIndex(timeline, at.us - timeline.origin + shift);
}

// A jump that this frame makes: the audio's shift when the video adopts it, else a new shift that continues
// at the video's position, or after the audio that waits for it.
VideoTarget takeJump(VideoStep& step, const VideoFrameTime& at, std::int64_t jumpFrames, bool adopted) {
    const TranscodeState& state = step.state;
    StreamShift& jumps = step.video.jumps;
    const std::int64_t written = step.video.framesWritten;
    const Timeline& timeline = state.timeline;
    bool releasesAudio = false;
    QString outcome;
    if (adopted) {
        jumps.adopt(state.audio.jumps);
        outcome = QStringLiteral("shifted as the audio (to frame %1)");
    } else {
        std::int64_t position = at.now;
        if (at.audio.holding) {
            if (at.audio.positionUs != AV_NOPTS_VALUE) {
                position = std::max(at.now, at.audio.positionUs);
            }
            releasesAudio = true;
        }
        const std::int64_t continuing = timeline.origin + position - at.us;
        // The frame lands on the frame grid: record the shift it really gets, which the audio adopts.
        jumps.jump(timeline.framesToUs(indexUnder(timeline, at, continuing)) - (at.us - timeline.origin),
                   position, state.audio.jumps);
        outcome = indexUnder(timeline, at, jumps.shift) > written
                      ? QStringLiteral("continuing after the audio (at frame %1)")
                      : QStringLiteral("continuing without a gap");
    }
    const std::int64_t target = indexUnder(timeline, at, jumps.shift);
    if (outcome.contains(QStringLiteral("%1"))) {
        outcome = outcome.arg(target);
    }
    state.session.log(QStringLiteral("Video timestamp jump by %1 frames at frame %2, %3")
                          .arg(jumpFrames)
                          .arg(written)
                          .arg(outcome));
    return VideoTarget{target, releasesAudio};
}

// The output index a frame's timestamp asks for, with jumps absorbed into the video shift; none for a step
// in a format with discontinuities that the next frame must confirm first (unless it is confirmed already).
std::optional<VideoTarget> targetFor(VideoStep& step, const AVFrame* frame, bool confirmed) {
    const TranscodeState& state = step.state;
    const std::int64_t written = step.video.framesWritten;
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        return VideoTarget{written};
    }
    const VideoFrameTime at = frameTime(state, frame);
    const Timeline& timeline = state.timeline;
    const StreamShift& jumps = step.video.jumps;
    const bool atStart = written == 0;
    const std::int64_t target = indexUnder(timeline, at, jumps.shift);
    const std::int64_t difference = timeline.framesToUs(target - written);
    const bool jump = timeline.isJump(difference, at.tolerance, atStart, at.audioLead);
    const bool adopted = jump && jumps.adoptsJumpOf(state.audio.jumps, at.now, [&](std::int64_t shift) {
        return timeline.isJump(timeline.framesToUs(indexUnder(timeline, at, shift) - written), at.tolerance,
                               atStart, at.audioLead);
    });
    if (!adopted && !atStart && !confirmed && timeline.discontinuous &&
        std::llabs(difference) > at.tolerance) {
        // One corrupted timestamp must not move the rest of the file: the next frame decides.
        return std::nullopt;
    }
    if (!jump) {
        return VideoTarget{target};
    }
    return takeJump(step, at, target - written, adopted);
}

// Writes a frame at an output index: a frame one slot late takes the next one, earlier ones are dropped,
// a gap is filled by repeating the last frame. The frame of a jump that the held audio waits for then
// releases that audio.
Status writeAt(VideoStep& step, const AVFrame* frame, VideoTarget target) {
    const TranscodeState& state = step.state;
    VideoPlacement& video = step.video;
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
    if (Status status = convertVideo(step.converter, state.session, state.videoStream, frame, converted);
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
        return step.releaseAudio();
    }
    return {};
}

// A confirmed suspect goes through the jump handling; a rejected one is a corrupted timestamp and takes the
// next slot, as a frame without timestamp would.
Status placeSuspect(VideoStep& step, bool confirmed) {
    FFmpeg::Frame suspect = std::move(step.video.suspectFrame);
    if (confirmed) {
        return writeAt(step, suspect.get(), *targetFor(step, suspect.get(), true));
    }
    const std::int64_t off = askedIndex(step.state, suspect.get()) - step.video.framesWritten;
    step.state.session.log(
        QStringLiteral("Video timestamp off by %1 frames at frame %2 and not followed by the next frame, "
                       "placed in sequence")
            .arg(off)
            .arg(step.video.framesWritten));
    return writeAt(step, suspect.get(), VideoTarget{step.video.framesWritten});
}

} // namespace

Status placeVideoFrame(VideoPlacement& video, VideoConverter& converter, const TranscodeState& state,
                       const AVFrame* frame, const HeldAudioRelease& releaseAudio) {
    VideoStep step{video, converter, state, releaseAudio};
    if (video.suspectFrame) {
        if (Status status = placeSuspect(step, confirmsSuspect(state, frame)); !status.ok()) {
            return status;
        }
    }
    const std::optional<VideoTarget> target = targetFor(step, frame, false);
    if (!target) {
        video.suspectFrame.reset(av_frame_clone(frame));
        return video.suspectFrame ? Status() : Status::outOfMemory();
    }
    return writeAt(step, frame, *target);
}

Status finishVideo(VideoPlacement& video, VideoConverter& converter, const TranscodeState& state,
                   const HeldAudioRelease& releaseAudio) {
    VideoStep step{video, converter, state, releaseAudio};
    // The last frame has no next one to disagree with: like a frame after a pause, it stays where it says.
    return video.suspectFrame ? placeSuspect(step, true) : Status();
}

std::int64_t videoOriginAt(const TranscodeState& state, const AVFrame* frame) {
    return frameTimeUs(state, frame) - state.timeline.framesToUs(state.video.framesWritten);
}

} // namespace Orvanta

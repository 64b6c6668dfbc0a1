#include "pipeline/FrameEntry.h"

#include "pipeline/AudioTiming.h"
#include "pipeline/SessionOpening.h"
#include "pipeline/VideoTiming.h"

#include <climits>

namespace Orvanta {
namespace {

constexpr std::int64_t EarlyAudioLimit = 10000000; // 10 s of audio before a video frame

// When the session's first frame had no timestamp, the first frame of either stream that has one anchors the
// timeline, at that stream's position.
void anchorTimeline(TranscodeState& state, const AVFrame* frame,
                    std::int64_t (*originAt)(const TranscodeState&, const AVFrame*)) {
    if (state.timeline.origin == AV_NOPTS_VALUE && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        state.timeline.origin = originAt(state, frame);
    }
}

Status placeAudio(TranscodeState& state, const AVFrame* frame) {
    anchorTimeline(state, frame, audioOriginAt);
    return placeAudioFrame(state.audio, state.audioConverter, state.audioOutput, state, frame);
}

HeldAudioRelease audioRelease(TranscodeState& state) {
    return [&state] { return releaseHeldAudio(state.audio, state.audioConverter, state.audioOutput, state); };
}

Status placeVideo(TranscodeState& state, const AVFrame* frame) {
    anchorTimeline(state, frame, videoOriginAt);
    return placeVideoFrame(state.video, state.videoConverter, state, frame, audioRelease(state));
}

Status openAndReplay(TranscodeState& state, const AVFrame* videoFrame) {
    const Result<TimelineStart> start = openSession(state.session, state, videoFrame);
    if (!start.ok()) {
        return start.status();
    }
    state.timeline.origin = start.value().origin;
    state.timeline.frameRate = start.value().frameRate;
    for (const FFmpeg::Frame& frame : state.early.audio.take()) {
        if (Status status = placeAudio(state, frame.get()); !status.ok()) {
            return status;
        }
    }
    return {};
}

// The rate that two frames' timestamps show: one frame per step, in the stream's time base; none without a
// forward step.
AVRational measuredRate(AVRational base, const AVFrame* first, const AVFrame* second) {
    if (first->best_effort_timestamp == AV_NOPTS_VALUE || second->best_effort_timestamp == AV_NOPTS_VALUE ||
        second->best_effort_timestamp <= first->best_effort_timestamp) {
        return AVRational{-1, 1};
    }
    AVRational rate{0, 1};
    av_reduce(&rate.num, &rate.den, base.den,
              std::int64_t(base.num) * (second->best_effort_timestamp - first->best_effort_timestamp),
              INT_MAX);
    return rate;
}

// Opens the session (unless the audio did) and places the frame held for the rate.
Status openAndPlaceProbe(TranscodeState& state) {
    const FFmpeg::Frame probe = std::move(state.early.rateProbeFrame);
    if (!state.session.open) {
        if (Status status = openAndReplay(state, probe.get()); !status.ok()) {
            return status;
        }
    }
    return placeVideo(state, probe.get());
}

} // namespace

Status enterVideoFrame(TranscodeState& state, const AVFrame* frame) {
    EarlyFrames& early = state.early;
    if (!state.session.open && !early.rateProbeFrame && early.measuredRate.num == 0 &&
        nominalRateBeyondLimit(state, frame)) {
        // The next frame's timestamp shows the rate the frames really have.
        early.rateProbeFrame.reset(av_frame_clone(frame));
        return early.rateProbeFrame ? Status() : Status::outOfMemory();
    }
    if (early.rateProbeFrame) {
        early.measuredRate = measuredRate(state.videoStream->time_base, early.rateProbeFrame.get(), frame);
        if (Status status = openAndPlaceProbe(state); !status.ok()) {
            return status;
        }
    }
    if (!state.session.open) {
        if (Status status = openAndReplay(state, frame); !status.ok()) {
            return status;
        }
    }
    return placeVideo(state, frame);
}

Status enterAudioFrame(TranscodeState& state, const AVFrame* frame) {
    if (state.session.open) {
        return placeAudio(state, frame);
    }
    if (Status status = state.early.audio.push(frame); !status.ok()) {
        return status;
    }
    if (state.videoStream && state.early.audio.duration <= EarlyAudioLimit) {
        return {};
    }
    return openAndReplay(state, nullptr);
}

Status endVideo(TranscodeState& state) {
    if (state.early.rateProbeFrame) {
        if (Status status = openAndPlaceProbe(state); !status.ok()) {
            return status;
        }
    }
    return finishVideo(state.video, state.videoConverter, state, audioRelease(state));
}

} // namespace Orvanta

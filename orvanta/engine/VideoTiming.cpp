/*
 * Turns decoded packets into a constant-rate run of video frames and sends audio frames on to
 * their own timing. A video frame's timestamp, taken relative to an origin plus a shift, gives an
 * output index, and the frame is then dropped, written, or written after repeats to reach it. The
 * count of frames written doubles as the index of the next free slot, so it moves only after a
 * successful write. In formats with discontinuities a frame that steps away may be held as the
 * suspect until the next frame or the end of the stream settles it. Jumps are recorded in the
 * shared state, so that video and audio can adopt each other's shift.
 */
#include "engine/VideoTiming.h"

#include "engine/RepairLimits.h"

#include "engine/AudioTiming.h"
#include "engine/SessionOpening.h"
#include "engine/VideoConversion.h"

#include <cstdlib>

namespace Orvanta {
namespace {

// The inverse frame rate serves as a time base in which one tick is one frame: 25/1 gives 1/25.
AVRational frameDuration(const TranscodeState& state) {
    return av_inv_q(state.frameRate);
}

// Rounds to the nearest frame, halves away from zero: at 25 fps, 59999 us is frame 1 and 60000 us
// is frame 2.
std::int64_t usToFrameIndex(const TranscodeState& state, std::int64_t us) {
    return av_rescale_q_rnd(us, AV_TIME_BASE_Q, frameDuration(state), AV_ROUND_NEAR_INF);
}

// Leaves the frame count alone: it names the slot being filled, and the caller advances it once
// this succeeds.
Status writeFrame(TranscodeState& state, const AVFrame* frame) {
    QuorvexPro::Planes planes{};
    QuorvexPro::LineSizes lines{};
    for (std::size_t i = 0; i < planes.size(); ++i) {
        planes[i] = frame->data[i];
        lines[i] = frame->linesize[i];
    }
    const int result = state.client->writeVideo(state.videoTrack, state.framesWritten, planes, lines);
    if (result < 0) {
        return Status::failure(result, QStringLiteral("Encoding failed at video frame %1 (error %2)")
                                           .arg(state.framesWritten)
                                           .arg(coreResultText(result)));
    }
    return {};
}

Status queueBeforeSession(TranscodeState& state, const AVFrame* frame) {
    if (Status status = queueAudioFrame(state.preOpenQueue, state.preOpenDuration, frame); !status.ok()) {
        return status;
    }
    // With a video stream the audio waits for the first video frame to open the session. Once more
    // than the limit is queued, the session opens without one; with no video stream the first
    // audio frame opens it.
    if (state.videoStream && state.preOpenDuration <= PreOpenAudioLimit) {
        return {};
    }
    return openSession(state, nullptr);
}

Status handleFrame(TranscodeState& state, const AVFrame* frame, bool isVideo) {
    if (isVideo) {
        if (!state.sessionOpen) {
            if (Status status = openSession(state, frame); !status.ok()) {
                return status;
            }
        }
        return placeVideoFrame(state, frame);
    }
    return state.sessionOpen ? placeAudioFrame(state, frame) : queueBeforeSession(state, frame);
}

// Progress follows the track that is further on: 50 frames at 25 fps (2 s) against 48000 samples
// at 48000 Hz (1 s) gives 2 s, which is 25 percent of an 8 s input.
void reportProgress(TranscodeState& state) {
    const double videoTime =
        state.videoTrack >= 0 ? double(state.framesWritten) / av_q2d(state.frameRate) : 0.0;
    const double audioTime = state.audioTrack >= 0 && state.trackSampleRate > 0
                                 ? double(state.samplesWritten) / state.trackSampleRate
                                 : 0.0;
    const double done = std::max(videoTime, audioTime);
    if (state.throughput) {
        state.throughput(state.framesWritten, done);
    }
    if (state.durationSeconds <= 0) {
        return;
    }
    // Capped because the output may run longer than the stated duration. The callback hears of a
    // percentage only when it changes.
    const int percent = int(std::min(100.0, done / state.durationSeconds * 100.0));
    if (percent != state.lastPercent) {
        state.lastPercent = percent;
        if (state.progress) {
            state.progress(percent);
        }
    }
}

void countUndecodable(TranscodeState& state, bool isVideo) {
    ++(isVideo ? state.undecodableVideoPackets : state.undecodableAudioPackets);
}

// The frame must have a timestamp; callers rule out AV_NOPTS_VALUE first.
std::int64_t frameTimeUs(const TranscodeState& state, const AVFrame* frame) {
    return av_rescale_q(frame->best_effort_timestamp, state.videoStream->time_base, AV_TIME_BASE_Q);
}

// The window is rounded to whole frames but never below one, since at a low frame rate it could
// round to zero and make a single-frame step count as a deviation.
std::int64_t toleranceUs(const TranscodeState& state) {
    const std::int64_t frames = av_rescale_q(VideoToleranceWindow, AV_TIME_BASE_Q, frameDuration(state));
    return framesToUs(state, std::max<std::int64_t>(1, frames));
}

// The frame after a suspect confirms its step when it lies about one frame after it.
bool continuesSuspect(const TranscodeState& state, const AVFrame* next) {
    // A frame without a timestamp can confirm nothing, so the suspect is then rejected.
    if (next->best_effort_timestamp == AV_NOPTS_VALUE) {
        return false;
    }
    const std::int64_t step = frameTimeUs(state, next) - frameTimeUs(state, state.suspectFrame.get());
    // At 25 fps with a tolerance of one frame, steps from 1 to 80000 us confirm; a repeated or
    // backward timestamp does not.
    return step > 0 && step <= framesToUs(state, 1) + toleranceUs(state);
}

// A confirmed suspect goes through the jump handling; a rejected one is a corrupted timestamp and takes the
// next slot, as a frame without timestamp would.
Status placeSuspect(TranscodeState& state, bool confirmed) {
    // Moving the frame out clears the pending suspect, so that the frame after it can become a
    // suspect in turn.
    FFmpeg::Frame suspect = std::move(state.suspectFrame);
    if (confirmed) {
        // Without this flag videoTargetIndex would ask to hold the same frame again. It is cleared
        // at once so that it covers this frame alone.
        state.jumpConfirmed = true;
        const std::int64_t target = videoTargetIndex(state, suspect.get());
        state.jumpConfirmed = false;
        return writeAt(state, suspect.get(), target);
    }
    // The index the timestamp asked for is worked out for the log only. The shift stays as it was,
    // so later frames are still placed by the old timeline.
    const std::int64_t asked =
        usToFrameIndex(state, frameTimeUs(state, suspect.get()) - state.origin + state.videoShift);
    const std::int64_t off = asked - state.framesWritten;
    logLine(state,
            QStringLiteral("Video timestamp off by %1 frames at frame %2 and not followed by the next frame, "
                           "placed in sequence")
                .arg(off)
                .arg(state.framesWritten));
    return writeAt(state, suspect.get(), state.framesWritten);
}

} // namespace

std::int64_t framesToUs(const TranscodeState& state, std::int64_t frames) {
    return av_rescale_q(frames, frameDuration(state), AV_TIME_BASE_Q);
}

Status decodePacket(TranscodeState& state, AVCodecContext* decoder, const AVPacket* packet, bool isVideo) {
    int result = avcodec_send_packet(decoder, packet);
    // AVERROR_EOF means the decoder was flushed before, which is no undecodable packet; the loop
    // below still runs and meets the end of the stream.
    if (result < 0 && result != AVERROR_EOF) {
        countUndecodable(state, isVideo);
        return {};
    }
    // One frame object is reused for everything decoded, so code that keeps a frame beyond this
    // loop needs its own reference.
    AVFrame* frame = state.decoded.get();
    for (;;) {
        result = avcodec_receive_frame(decoder, frame);
        if (result == AVERROR_EOF && isVideo && state.suspectFrame) {
            // Nothing follows the last suspect to confirm its step.
            return placeSuspect(state, false);
        }
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return {};
        }
        if (result < 0) {
            countUndecodable(state, isVideo);
            return {};
        }
        Status handled = handleFrame(state, frame, isVideo);
        // Released before the status is looked at, so that a failure does not leave the data
        // referenced.
        av_frame_unref(frame);
        if (!handled.ok()) {
            return handled;
        }
        reportProgress(state);
    }
}

Status placeVideoFrame(TranscodeState& state, const AVFrame* frame) {
    // The suspect goes first: placing it advances the frame count and may change the shift, and
    // the new frame's target depends on both.
    if (state.suspectFrame) {
        if (Status status = placeSuspect(state, continuesSuspect(state, frame)); !status.ok()) {
            return status;
        }
    }
    const std::int64_t target = videoTargetIndex(state, frame);
    if (target == HeldForConfirmation) {
        // A new reference is needed because decodePacket releases its frame as soon as this
        // returns.
        state.suspectFrame.reset(av_frame_clone(frame));
        return state.suspectFrame ? Status() : Status::outOfMemory();
    }
    return writeAt(state, frame, target);
}

Status writeAt(TranscodeState& state, const AVFrame* frame, std::int64_t target) {
    // With 10 frames written, a target of 9 takes slot 10. If the next frame asks for 10 it is
    // again one late, but the flag is set, so it is dropped and the lateness cannot build up.
    const bool late = target == state.framesWritten - 1 && !state.lastPlacedLate;
    state.lastPlacedLate = late;
    if (late) {
        // Jittered timestamps: a frame one slot late takes the next slot, which its successor left free.
        target = state.framesWritten;
    }
    if (target < state.framesWritten) {
        ++state.framesDropped;
        return {};
    }
    // The number of repeats is checked before any work, so a refused gap writes nothing.
    if (Status status = RepairLimits::checkRepeatedFrames(state, target - state.framesWritten);
        !status.ok()) {
        return status;
    }
    FFmpeg::Frame converted;
    if (Status status = convertVideo(state, frame, converted); !status.ok()) {
        return status;
    }
    // Before anything was written there is no earlier picture, so a gap at the start is filled
    // with the new frame itself. With 10 written and a target of 13, slots 10 to 12 get repeats
    // and slot 13 the frame.
    const AVFrame* repeatSource = state.lastWrittenFrame ? state.lastWrittenFrame.get() : converted.get();
    while (state.framesWritten < target) {
        if (state.cancelCheck && state.cancelCheck()) {
            return Status::cancelled();
        }
        if (Status status = writeFrame(state, repeatSource); !status.ok()) {
            return status;
        }
        // Counted one by one, so that after a cancel or a failed write the count still matches
        // what was written.
        ++state.framesWritten;
        ++state.framesRepeated;
    }
    if (Status status = writeFrame(state, converted.get()); !status.ok()) {
        return status;
    }
    ++state.framesWritten;
    // Kept in converted form, so repeats need no second conversion.
    state.lastWrittenFrame = std::move(converted);
    // Set when a jump was taken while audio was held: that audio may only follow once the video
    // frame of the jump is written.
    if (state.flushAfterVideo) {
        return flushHoldQueue(state);
    }
    return {};
}

bool allowsDiscontinuities(const TranscodeState& state) {
    return state.input && (state.input->iformat->flags & AVFMT_TS_DISCONT);
}

bool isTimestampJump(const TranscodeState& state, std::int64_t difference, std::int64_t tolerance,
                     bool atStart, std::int64_t otherLead) {
    // Here timestamps may legally step, so going back needs only to exceed the tolerance, while
    // going forward must pass the full threshold.
    if (allowsDiscontinuities(state)) {
        return difference > JumpThreshold || difference < -tolerance;
    }
    if (atStart) {
        return false;
    }
    // For a 10 s gap above the threshold, a lead of 6 s makes it a gap to fill, while a lead of 5
    // s or an unknown one leaves it a jump.
    if (difference > JumpThreshold) {
        // A gap that the other stream already leads by more than half is a real gap, to be filled.
        return otherLead == AV_NOPTS_VALUE || otherLead <= difference / 2;
    }
    return difference < -JumpThreshold;
}

// The index is (t - origin + shift) in frames: at 25 fps, with origin 1000000 and no shift,
// 1400000 us is frame 10. A frame without a timestamp takes the next slot.
std::int64_t videoTargetIndex(TranscodeState& state, const AVFrame* frame) {
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        return state.framesWritten;
    }
    const std::int64_t t =
        av_rescale_q(frame->best_effort_timestamp, state.videoStream->time_base, AV_TIME_BASE_Q);
    // The origin is set so that this frame lands on the next slot when there is no shift: with 5
    // frames written at 25 fps and t at 1000000, it becomes 800000.
    if (state.origin == AV_NOPTS_VALUE) {
        state.origin = t - framesToUs(state, state.framesWritten);
    }
    const std::int64_t tolerance = toleranceUs(state);
    const std::int64_t now = framesToUs(state, state.framesWritten);
    const bool audioKnown = state.audioTrack >= 0 && state.audioStarted && state.trackSampleRate >= 1;
    const std::int64_t audio =
        audioKnown ? av_rescale(audioPosition(state), 1000000, state.trackSampleRate) : AV_NOPTS_VALUE;
    // Positive when the audio is ahead of the video.
    const std::int64_t lead = audioKnown ? audio - now : AV_NOPTS_VALUE;
    const bool atStart = state.framesWritten == 0;

    auto targetFor = [&](std::int64_t shift) { return usToFrameIndex(state, t - state.origin + shift); };
    std::int64_t target = targetFor(state.videoShift);
    const std::int64_t difference = framesToUs(state, target - state.framesWritten);
    // The audio's shift is adopted only if it differs from the current one, was set near this
    // position, and leaves no jump for this frame.
    const bool jump = isTimestampJump(state, difference, tolerance, atStart, lead);
    // The audio jumped by about the same amount a moment ago: that confirms the step, and the video follows.
    const bool adopted =
        jump && state.lastJumpPosition != AV_NOPTS_VALUE && state.lastJumpShift != state.videoShift &&
        std::llabs(now - state.lastJumpPosition) <= JumpThreshold &&
        !isTimestampJump(state, framesToUs(state, targetFor(state.lastJumpShift) - state.framesWritten),
                         tolerance, atStart, lead);
    // This tests the tolerance and not only a jump, so a forward gap below the jump threshold is
    // held too. The first frame has no predecessor to deviate from and is not held.
    if (!adopted && !atStart && !state.jumpConfirmed && allowsDiscontinuities(state) &&
        std::llabs(difference) > tolerance) {
        // One corrupted timestamp must not move the rest of the file: the next frame decides.
        return HeldForConfirmation;
    }
    // A plain gap or overlap is left to writeAt, which repeats or drops.
    if (!jump) {
        return target;
    }
    const std::int64_t jumpFrames = target - state.framesWritten;
    QString outcome;
    if (adopted) {
        state.videoShift = state.lastJumpShift;
        outcome = QStringLiteral("shifted as the audio (to frame %1)");
    } else {
        // The frame continues at the next slot, or after the audio if held audio is already
        // further on.
        std::int64_t position = now;
        if (!state.holdQueue.empty()) {
            if (audio != AV_NOPTS_VALUE) {
                position = std::max(now, audio);
            }
            state.flushAfterVideo = true;
        }
        // Solves t - origin + shift = position. At 25 fps a position of 1010000 us rounds to frame
        // 25, which is 1000000 us, so the shift recorded next is 10000 us smaller.
        state.videoShift = state.origin + position - t;
        // The frame lands on the frame grid: record the shift it really gets, which the audio adopts.
        state.videoShift = state.lastJumpShift =
            framesToUs(state, targetFor(state.videoShift)) - (t - state.origin);
        state.lastJumpPosition = position;
        outcome = targetFor(state.videoShift) > state.framesWritten
                      ? QStringLiteral("continuing after the audio (at frame %1)")
                      : QStringLiteral("continuing without a gap");
    }
    target = targetFor(state.videoShift);
    // One of the texts has no placeholder, and QString::arg would warn about that.
    if (outcome.contains(QStringLiteral("%1"))) {
        outcome = outcome.arg(target);
    }
    logLine(state, QStringLiteral("Video timestamp jump by %1 frames at frame %2, %3")
                       .arg(jumpFrames)
                       .arg(state.framesWritten)
                       .arg(outcome));
    return target;
}

} // namespace Orvanta

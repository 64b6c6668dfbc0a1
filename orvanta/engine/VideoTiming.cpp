#include "engine/VideoTiming.h"

#include "engine/RepairLimits.h"

#include "engine/AudioTiming.h"
#include "engine/SessionOpening.h"
#include "engine/VideoConversion.h"

#include <cstdlib>

namespace Orvanta {
namespace {

AVRational frameDuration(const TranscodeState& state) { return av_inv_q(state.frameRate); }

std::int64_t usToFrameIndex(const TranscodeState& state, std::int64_t us) {
    return av_rescale_q_rnd(us, AV_TIME_BASE_Q, frameDuration(state), AV_ROUND_NEAR_INF);
}

int writeFrame(TranscodeState& state, const AVFrame* frame) {
    QuorvexPro::Planes planes{};
    QuorvexPro::LineSizes lines{};
    for (std::size_t i = 0; i < planes.size(); ++i) {
        planes[i] = frame->data[i];
        lines[i] = frame->linesize[i];
    }
    const int result = state.client->writeVideo(state.videoTrack, state.framesWritten, planes, lines);
    if (result < 0) {
        return failWith(state,
                        QStringLiteral("Encoding failed at video frame %1 (error %2)").arg(state.framesWritten).arg(result),
                        result);
    }
    return 0;
}

int queueBeforeSession(TranscodeState& state, const AVFrame* frame) {
    if (const int result = queueAudioFrame(state, state.preOpenQueue, state.preOpenDuration, frame); result < 0) {
        return result;
    }
    if (state.videoStream && state.preOpenDuration <= PreOpenAudioLimit) {
        return 0;
    }
    return openSession(state, nullptr);
}

int handleFrame(TranscodeState& state, const AVFrame* frame, bool isVideo) {
    if (isVideo) {
        if (!state.sessionOpen) {
            if (const int result = openSession(state, frame); result < 0) {
                return result;
            }
        }
        return placeVideoFrame(state, frame);
    }
    return state.sessionOpen ? placeAudioFrame(state, frame) : queueBeforeSession(state, frame);
}

void reportProgress(TranscodeState& state) {
    if (state.durationSeconds <= 0) {
        return;
    }
    const double videoTime =
        state.videoTrack >= 0 ? double(state.framesWritten) / av_q2d(state.frameRate) : 0.0;
    const double audioTime = state.audioTrack >= 0 && state.trackSampleRate > 0
                                 ? double(state.samplesWritten) / state.trackSampleRate
                                 : 0.0;
    const double done = std::max(videoTime, audioTime);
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

} // namespace

std::int64_t framesToUs(const TranscodeState& state, std::int64_t frames) {
    return av_rescale_q(frames, frameDuration(state), AV_TIME_BASE_Q);
}

int decodePacket(TranscodeState& state, AVCodecContext* decoder, const AVPacket* packet, bool isVideo) {
    int result = avcodec_send_packet(decoder, packet);
    if (result < 0 && result != AVERROR_EOF) {
        countUndecodable(state, isVideo);
        return 0;
    }
    AVFrame* frame = state.decoded.get();
    for (;;) {
        result = avcodec_receive_frame(decoder, frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return 0;
        }
        if (result < 0) {
            countUndecodable(state, isVideo);
            return 0;
        }
        const int handled = handleFrame(state, frame, isVideo);
        av_frame_unref(frame);
        if (handled < 0) {
            return handled;
        }
        reportProgress(state);
    }
}

int placeVideoFrame(TranscodeState& state, const AVFrame* frame) {
    const std::int64_t target = videoTargetIndex(state, frame);
    if (target < state.framesWritten) {
        ++state.framesDropped;
        return 0;
    }
    if (const int result = RepairLimits::checkRepeatedFrames(state, target - state.framesWritten); result < 0) {
        return result;
    }
    FFmpeg::Frame converted;
    if (const int result = convertVideo(state, frame, converted); result < 0) {
        return result;
    }
    const AVFrame* repeatSource = state.lastWrittenFrame ? state.lastWrittenFrame.get() : converted.get();
    while (state.framesWritten < target) {
        if (state.cancelCheck && state.cancelCheck()) {
            return cancelItem(state);
        }
        if (const int result = writeFrame(state, repeatSource); result < 0) {
            return result;
        }
        ++state.framesWritten;
        ++state.framesRepeated;
    }
    if (const int result = writeFrame(state, converted.get()); result < 0) {
        return result;
    }
    ++state.framesWritten;
    state.lastWrittenFrame = std::move(converted);
    if (state.flushAfterVideo) {
        return flushHoldQueue(state);
    }
    return 0;
}

bool isTimestampJump(const TranscodeState& state, std::int64_t difference, std::int64_t tolerance, bool atStart,
                     std::int64_t otherLead) {
    if (state.input && (state.input->iformat->flags & AVFMT_TS_DISCONT)) {
        return difference > JumpThreshold || difference < -tolerance;
    }
    if (atStart) {
        return false;
    }
    if (difference > JumpThreshold) {
        // A gap that the other stream already leads by more than half is a real gap, to be filled.
        return otherLead == AV_NOPTS_VALUE || otherLead <= difference / 2;
    }
    return difference < -JumpThreshold;
}

std::int64_t videoTargetIndex(TranscodeState& state, const AVFrame* frame) {
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        return state.framesWritten;
    }
    const std::int64_t t = av_rescale_q(frame->best_effort_timestamp, state.videoStream->time_base, AV_TIME_BASE_Q);
    if (state.origin == AV_NOPTS_VALUE) {
        state.origin = t - framesToUs(state, state.framesWritten);
    }
    const std::int64_t tolerance =
        framesToUs(state, std::max<std::int64_t>(1, av_rescale_q(VideoToleranceWindow, AV_TIME_BASE_Q, frameDuration(state))));
    const std::int64_t now = framesToUs(state, state.framesWritten);
    const bool audioKnown = state.audioTrack >= 0 && state.audioStarted && state.trackSampleRate >= 1;
    const std::int64_t audio = audioKnown ? av_rescale(audioPosition(state), 1000000, state.trackSampleRate) : AV_NOPTS_VALUE;
    const std::int64_t lead = audioKnown ? audio - now : AV_NOPTS_VALUE;
    const bool atStart = state.framesWritten == 0;

    auto targetFor = [&](std::int64_t shift) { return usToFrameIndex(state, t - state.origin + shift); };
    std::int64_t target = targetFor(state.videoShift);
    if (!isTimestampJump(state, framesToUs(state, target - state.framesWritten), tolerance, atStart, lead)) {
        return target;
    }
    const std::int64_t jumpFrames = target - state.framesWritten;
    QString outcome;
    bool adopted = false;
    if (state.lastJumpPosition != AV_NOPTS_VALUE && state.lastJumpShift != state.videoShift &&
        std::llabs(now - state.lastJumpPosition) <= JumpThreshold) {
        const std::int64_t again = targetFor(state.lastJumpShift);
        if (!isTimestampJump(state, framesToUs(state, again - state.framesWritten), tolerance, atStart, lead)) {
            state.videoShift = state.lastJumpShift;
            outcome = QStringLiteral("shifted as the audio (to frame %1)");
            adopted = true;
        }
    }
    if (!adopted) {
        std::int64_t position = now;
        if (!state.holdQueue.empty()) {
            if (audio != AV_NOPTS_VALUE) {
                position = std::max(now, audio);
            }
            state.flushAfterVideo = true;
        }
        state.videoShift = state.lastJumpShift = state.origin + position - t;
        state.lastJumpPosition = position;
        outcome = targetFor(state.videoShift) > state.framesWritten ? QStringLiteral("continuing after the audio (at frame %1)")
                                                                     : QStringLiteral("continuing without a gap");
    }
    target = targetFor(state.videoShift);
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

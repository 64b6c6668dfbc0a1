/*
 * Keeps the audio track in step with the timestamps of the decoded frames. placeAudioFrame lets
 * alignAudioFrame compare a frame's timestamp with the audio placed so far, then either queues the
 * frame or passes it to convertAudio, which ends in writeSamples. Gaps are filled with silence,
 * and overlaps become a pending trim taken from later samples. Doubtful frames wait in the hold
 * queue until flushHoldQueue sends them through placeAudioFrame again, so these functions call one
 * another. The flags flushing and placeInSequence carry a decision into the next alignAudioFrame
 * call, which clears them.
 */
#include "engine/AudioTiming.h"

#include "engine/RepairLimits.h"

#include "engine/AudioConversion.h"
#include "engine/VideoTiming.h"

#include <array>
#include <cstdlib>

namespace Orvanta {
namespace {

constexpr std::size_t MaxPlanes = 8;

AVRational trackTimeBase(const TranscodeState& state) {
    return AVRational{1, state.trackSampleRate};
}

std::int64_t samplesToUs(const TranscodeState& state, std::int64_t samples) {
    return av_rescale_q(samples, trackTimeBase(state), AV_TIME_BASE_Q);
}

std::int64_t usToSamples(const TranscodeState& state, std::int64_t us) {
    return av_rescale_q(us, AV_TIME_BASE_Q, trackTimeBase(state));
}

// Past HoldLimit the whole queue is played at once, this frame included, so the wait for the video
// has an end.
Status holdFrame(TranscodeState& state, const AVFrame* frame) {
    if (Status status = queueAudioFrame(state.holdQueue, state.heldDuration, frame); !status.ok()) {
        return status;
    }
    return state.heldDuration <= HoldLimit ? Status() : flushHoldQueue(state);
}

// Gap (positive) or overlap (negative) of a frame at ts samples against the timeline, for a shift.
std::int64_t differenceFor(const TranscodeState& state, std::int64_t ts, std::int64_t shift) {
    // At 48000 Hz, with origin and shift 0 and the position at 48000, a ts of 48480 gives 480, a
    // gap, and a ts of 47520 gives -480, an overlap. A negative shift moves the frame earlier on
    // the timeline.
    return ts - usToSamples(state, state.origin - shift) - audioPosition(state);
}

std::int64_t audioTimeUs(const TranscodeState& state, const AVFrame* frame) {
    return av_rescale_q(frame->best_effort_timestamp, state.audioStream->time_base, AV_TIME_BASE_Q);
}

// The frame after a held suspect decides: one that continues it confirms the step, which then waits for
// the video as any audio jump does (or, without video, is taken at once); one that does not shows that the
// suspect's timestamp alone was wrong, and the suspect is written in sequence.
Status confirmSuspect(TranscodeState& state, const AVFrame* frame) {
    // Cleared first: while the queue waits for the video, later frames must only be added to it
    // and not be judged against its front again.
    state.audioSuspect = false;
    const AVFrame* suspect = state.holdQueue.front().get();
    // 1024 samples at 48000 Hz last 21333 microseconds. The next frame must start within
    // SmallAudioDeviation of the suspect's end to confirm the step.
    const std::int64_t length =
        suspect->sample_rate > 0 ? av_rescale(suspect->nb_samples, 1000000, suspect->sample_rate) : 0;
    const std::int64_t end = audioTimeUs(state, suspect) + length;
    const bool continues = frame->best_effort_timestamp != AV_NOPTS_VALUE &&
                           std::llabs(audioTimeUs(state, frame) - end) <= SmallAudioDeviation;
    if (continues) {
        // A confirmed jump waits for the video as any audio jump does; a gap or overlap is corrected now.
        const bool waitForVideo = state.audioSuspectJump && state.videoTrack >= 0 && state.framesWritten > 0;
        Status held = holdFrame(state, frame);
        // holdFrame may already have played the queue because it passed HoldLimit. A second flush
        // of an empty queue would leave the flushing flag set for a frame that was not replayed.
        return !held.ok() || waitForVideo || state.holdQueue.empty() ? held : flushHoldQueue(state);
    }
    // alignAudioFrame uses this flag up on the suspect, the only frame queued at this point, and
    // lets it be written uncorrected. The current frame is then placed after it in the normal way.
    state.placeInSequence = true;
    if (Status status = flushHoldQueue(state); !status.ok()) {
        return status;
    }
    return placeAudioFrame(state, frame);
}

// Turns a difference in samples into silence written now or into samples to drop later: -480 adds
// 480 to pendingTrim, which writeSamples works off. checkSilence can refuse the correction before
// any of this state changes.
Status correct(TranscodeState& state, std::int64_t difference, bool first) {
    if (Status status = RepairLimits::checkSilence(state, difference); !status.ok()) {
        return status;
    }
    if (first) {
        // The first frame is put exactly on the timeline, silently.
        if (difference > 0) {
            return writeSilence(state, difference);
        }
        state.pendingTrim += -difference;
        return {};
    }
    if (state.corrections < MaxLoggedCorrections) {
        logLine(state, QStringLiteral("Audio %1 of %2 samples at sample %3, %4")
                           .arg(difference > 0 ? QStringLiteral("gap") : QStringLiteral("overlap"))
                           .arg(std::llabs(difference))
                           .arg(audioPosition(state))
                           .arg(difference > 0 ? QStringLiteral("padding with silence")
                                               : QStringLiteral("trimming")));
    }
    ++state.corrections;
    if (difference > 0) {
        state.silenceAdded += difference;
        return writeSilence(state, difference);
    }
    state.trimmed += -difference;
    state.pendingTrim += -difference;
    return {};
}

} // namespace

Status placeAudioFrame(TranscodeState& state, const AVFrame* frame) {
    if (!state.holdQueue.empty() && state.audioSuspect) {
        return confirmSuspect(state, frame);
    }
    // Once a frame waits, those after it must wait too, or a newer frame would be written ahead of
    // an older one.
    if (!state.holdQueue.empty()) {
        return holdFrame(state, frame);
    }
    const Result<AudioAlignment> aligned = alignAudioFrame(state, frame);
    if (!aligned.ok()) {
        return aligned.status();
    }
    if (aligned.value() == AudioAlignment::Hold) {
        return holdFrame(state, frame);
    }
    return convertAudio(state, frame);
}

Result<AudioAlignment> alignAudioFrame(TranscodeState& state, const AVFrame* frame) {
    // The one-time flags are read and cleared before the first return, so a frame without a
    // timestamp uses them up as well and they do not reach a later frame.
    const bool first = !state.audioStarted;
    state.audioStarted = true;
    const bool flushingNow = state.flushing;
    state.flushing = false;
    const bool inSequence = state.placeInSequence;
    state.placeInSequence = false;
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        return AudioAlignment::Write;
    }
    const AVRational streamBase = state.audioStream->time_base;
    const std::int64_t t = av_rescale_q(frame->best_effort_timestamp, streamBase, AV_TIME_BASE_Q);
    const std::int64_t ts = av_rescale_q(frame->best_effort_timestamp, streamBase, trackTimeBase(state));
    if (state.origin == AV_NOPTS_VALUE) {
        // Chosen so that this frame lands where the track stands now: with t at 5000000 and
        // nothing placed yet, the origin becomes 5000000 and the difference 0.
        state.origin = t - samplesToUs(state, audioPosition(state));
    }
    const std::int64_t pos = audioPosition(state);
    const std::int64_t posUs = samplesToUs(state, pos);
    const bool videoKnown = state.videoTrack >= 0 && state.framesWritten > 0;
    const std::int64_t video = videoKnown ? framesToUs(state, state.framesWritten) : AV_NOPTS_VALUE;
    const std::int64_t lead = videoKnown ? video - posUs : AV_NOPTS_VALUE;

    std::int64_t difference = differenceFor(state, ts, state.audioShift);
    if (inSequence) {
        logLine(state,
                QStringLiteral("Audio timestamp off by %1 samples at sample %2 and not followed by the next "
                               "frame, placed in sequence")
                    .arg(difference)
                    .arg(pos));
        return AudioAlignment::Write;
    }
    const std::int64_t tolerance = first ? JumpThreshold : AudioJumpTolerance;
    const bool jump = isTimestampJump(state, samplesToUs(state, difference), tolerance, first, lead);
    // The video jumped by about the same amount a moment ago: that confirms the step, and the audio follows.
    std::int64_t asVideo = 0;
    bool adopted = false;
    // Tried only if the recorded jump has a shift the audio does not use yet and lies close to the
    // current position. The shift is adopted if the frame no longer counts as a jump under it.
    if (jump && state.lastJumpPosition != AV_NOPTS_VALUE && state.lastJumpShift != state.audioShift &&
        std::llabs(posUs - state.lastJumpPosition) <= JumpThreshold) {
        asVideo = differenceFor(state, ts, state.lastJumpShift);
        adopted = !isTimestampJump(state, samplesToUs(state, asVideo), JumpThreshold, first, lead);
    }
    // The first frame replayed from the queue is exempt, since holding it again would never settle
    // it. The first frame of the track is exempt too, as no audio comes before it.
    if (!adopted && !first && !flushingNow && allowsDiscontinuities(state) &&
        std::llabs(samplesToUs(state, difference)) > SmallAudioDeviation) {
        // One corrupted timestamp must not move the rest of the file: the next frame decides.
        state.audioSuspect = true;
        state.audioSuspectJump = jump;
        return AudioAlignment::Hold;
    }
    bool exact = false;
    if (jump) {
        const std::int64_t jumpSamples = difference;
        QString outcome;
        if (adopted) {
            state.audioShift = state.lastJumpShift;
            difference = asVideo;
            outcome = QStringLiteral("shifted as the video (off by %1 samples)").arg(difference);
            // The video's shift is where its frame really lies: the audio follows it to the sample.
            exact = true;
        } else {
            if (!flushingNow && !first && videoKnown) {
                return AudioAlignment::Hold; // held until the video makes the same jump
            }
            // With origin 0, t at 30000000 and the track at 10000000, the shift is -20000000,
            // which puts the frame at 10000000, right where the track stands. The same value is
            // stored as the last jump, so the adoption test above fails until a different shift is
            // recorded.
            state.audioShift = state.lastJumpShift = state.origin - t + posUs;
            state.lastJumpPosition = posUs;
            difference = 0;
            outcome = QStringLiteral("continuing without a gap");
        }
        logLine(state, QStringLiteral("Audio timestamp jump by %1 samples at sample %2, %3")
                           .arg(jumpSamples)
                           .arg(pos)
                           .arg(outcome));
    }
    if (difference == 0) {
        return AudioAlignment::Write;
    }
    // Correcting every small rounding difference would cut into continuous sound. The first frame
    // and an adopted shift are still placed to the sample.
    if (!first && !exact && std::llabs(samplesToUs(state, difference)) <= SmallAudioDeviation) {
        return AudioAlignment::Write;
    }
    // Samples still inside the resampler belong before the gap or overlap, so they are written
    // first. That can move the position, so the difference is measured again; convertAudio builds
    // a new resampler if the frame needs one.
    if (state.resampler) {
        if (Status status = drainResampler(state); !status.ok()) {
            return status;
        }
        difference = differenceFor(state, ts, state.audioShift);
    }
    if (Status status = correct(state, difference, first); !status.ok()) {
        return status;
    }
    return AudioAlignment::Write;
}

Status flushHoldQueue(TranscodeState& state) {
    state.flushAfterVideo = false;
    // Moved to a local queue because a replayed frame may be held again, which appends to
    // state.holdQueue. The clear is needed as a moved-from deque has no guaranteed content.
    std::deque<FFmpeg::Frame> frames = std::move(state.holdQueue);
    state.holdQueue.clear();
    state.heldDuration = 0;
    // Covers only the first replayed frame that reaches alignAudioFrame; a later one can still be
    // held as a new suspect or jump.
    state.flushing = true;
    state.audioSuspect = false;
    for (const auto& frame : frames) {
        if (Status status = placeAudioFrame(state, frame.get()); !status.ok()) {
            return status;
        }
    }
    return {};
}

Status writeSamples(TranscodeState& state, std::uint8_t* const* planes, std::int64_t count) {
    // Of 1024 samples with a pending trim of 480, 480 are skipped and 544 written. A trim of 2000
    // drops the whole block and leaves 976 for the next.
    const std::int64_t skip = std::min(count, state.pendingTrim);
    state.pendingTrim -= skip;
    const std::int64_t rest = count - skip;
    if (rest <= 0) {
        return {};
    }
    const auto format = AVSampleFormat(state.trackSampleFormat);
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = state.trackChannels();
    // The step from one sample to the next within a plane: 4 bytes for planar float, and also 4
    // for interleaved 16-bit stereo, whose single plane holds both channels. The size given to
    // writeAudio is therefore that of one plane.
    const std::size_t stride = std::size_t(bytes) * (planar ? 1 : std::size_t(channels));
    QuorvexPro::Planes pointers{};
    const std::size_t planeCount = std::min<std::size_t>(planar ? std::size_t(channels) : 1, MaxPlanes);
    for (std::size_t i = 0; i < planeCount; ++i) {
        pointers[i] = planes[i] + std::size_t(skip) * stride;
    }
    const int result = state.client->writeAudio(state.audioTrack, pointers, std::size_t(rest) * stride);
    if (result < 0) {
        return Status::failure(result, QStringLiteral("Encoding failed at audio sample %1 (error %2)")
                                           .arg(state.samplesWritten)
                                           .arg(coreResultText(result)));
    }
    // Advanced only after the core took the samples; trimmed ones are not counted.
    state.samplesWritten += rest;
    return {};
}

// One silent block is filled once and written repeatedly, the last time in part. It passes through
// writeSamples, so an outstanding trim is taken from the silence first. Cancelling is checked
// before each block, so a long gap can be interrupted.
Status writeSilence(TranscodeState& state, std::int64_t count) {
    FFmpeg::Frame silence(av_frame_alloc());
    if (!silence) {
        return Status::outOfMemory();
    }
    silence->format = state.trackSampleFormat;
    silence->sample_rate = state.trackSampleRate;
    silence->nb_samples = SilenceBlockSamples;
    int result = av_channel_layout_copy(&silence->ch_layout, state.trackLayout.get());
    if (result >= 0) {
        result = av_frame_get_buffer(silence.get(), 0);
    }
    if (result < 0) {
        return Status::outOfMemory(result);
    }
    av_samples_set_silence(silence->extended_data, 0, SilenceBlockSamples, state.trackChannels(),
                           AVSampleFormat(state.trackSampleFormat));
    while (count > 0) {
        if (state.cancelCheck && state.cancelCheck()) {
            return Status::cancelled();
        }
        const std::int64_t n = std::min<std::int64_t>(count, SilenceBlockSamples);
        if (Status status = writeSamples(state, silence->extended_data, n); !status.ok()) {
            return status;
        }
        count -= n;
    }
    return {};
}

} // namespace Orvanta

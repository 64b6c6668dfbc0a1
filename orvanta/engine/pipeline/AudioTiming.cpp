#include "pipeline/AudioTiming.h"

#include "pipeline/AudioConversion.h"
#include "pipeline/AudioWriting.h"
#include "pipeline/RepairLimits.h"

#include <algorithm>
#include <cstdlib>

namespace Orvanta {
namespace {

constexpr std::int64_t HoldLimit = 3000000;         // 3 s of held audio
constexpr std::int64_t SmallAudioDeviation = 40000; // 40 ms
constexpr std::int64_t MaxLoggedCorrections = 10;
constexpr int SilenceBlockSamples = 4096;
// How far repair may carry the audio past the end of what the input's timestamps span.
constexpr std::int64_t SpanMargin = 500000; // 0.5 s
// An encoder's resampler keeps back about its filter's length of input, so that a stream shorter than this
// gave no audio at all: such a stream is padded with silence to this length (which the encoder then pads to
// one of its frames).
constexpr std::int64_t MinimumAudioSamples = 64;

// How a frame comes to placement: as decoded, as the first of the held frames released, or as the first of
// them after a rejected suspect, which is placed in sequence without a correction.
enum class AudioEntry { Decoded, Released, InSequence };

// What the timing step makes of a frame: write it (after any correction), hold it, or drop it (it has no
// place within the input's span).
enum class AudioAlignment { Write, Hold, Drop };

// What one call of the audio timing works with: the parts it changes (its placement, and the converter and
// writer it hands samples to), and the state it reads as it stands at each decision.
struct AudioStep {
    AudioPlacement& audio;
    AudioConverter& converter;
    AudioOutput& output;
    const TranscodeState& state;
};

Status placeFrame(AudioStep& step, const AVFrame* frame, AudioEntry entry);
Status releaseHeld(AudioStep& step, AudioEntry firstEntry);

AVRational trackTimeBase(const AudioTrackFormat& track) {
    return AVRational{1, track.sampleRate};
}

std::int64_t samplesToUs(const AudioTrackFormat& track, std::int64_t samples) {
    return av_rescale_q(samples, trackTimeBase(track), AV_TIME_BASE_Q);
}

std::int64_t usToSamples(const AudioTrackFormat& track, std::int64_t us) {
    return av_rescale_q(us, AV_TIME_BASE_Q, trackTimeBase(track));
}

std::int64_t position(const TranscodeState& state) {
    return audioPosition(state.audioOutput, state.audioConverter, state.session.audioFormat);
}

Status holdFrame(AudioStep& step, const AVFrame* frame) {
    if (Status status = step.audio.held.push(frame); !status.ok()) {
        return status;
    }
    return step.audio.held.duration <= HoldLimit ? Status() : releaseHeld(step, AudioEntry::Released);
}

// Gap (positive) or overlap (negative) of a frame at ts samples against the timeline, for a shift.
std::int64_t differenceFor(const TranscodeState& state, std::int64_t ts, std::int64_t shift) {
    return ts - usToSamples(state.session.audioFormat, state.timeline.origin - shift) - position(state);
}

std::int64_t audioTimeUs(const TranscodeState& state, const AVFrame* frame) {
    return av_rescale_q(frame->best_effort_timestamp, state.audioStream->time_base, AV_TIME_BASE_Q);
}

// The frame after a held suspect decides: one that continues it confirms the step, which then waits for
// the video as any audio jump does (or, without video, is taken at once); one that does not shows that the
// suspect's timestamp alone was wrong, and the suspect is written in sequence.
Status confirmSuspect(AudioStep& step, const AVFrame* frame) {
    const TranscodeState& state = step.state;
    AudioPlacement& audio = step.audio;
    audio.suspect = false;
    const AVFrame* suspect = audio.held.frames.front().get();
    const std::int64_t length =
        suspect->sample_rate > 0 ? av_rescale(suspect->nb_samples, 1000000, suspect->sample_rate) : 0;
    const std::int64_t end = audioTimeUs(state, suspect) + length;
    const bool continues = frame->best_effort_timestamp != AV_NOPTS_VALUE &&
                           std::llabs(audioTimeUs(state, frame) - end) <= SmallAudioDeviation;
    if (continues) {
        // A confirmed jump waits for the video as any audio jump does; a gap or overlap is corrected now.
        const bool waitForVideo =
            audio.suspectJump && state.session.videoTrack >= 0 && state.video.framesWritten > 0;
        Status held = holdFrame(step, frame);
        return !held.ok() || waitForVideo || audio.held.empty() ? held
                                                                : releaseHeld(step, AudioEntry::Released);
    }
    if (Status status = releaseHeld(step, AudioEntry::InSequence); !status.ok()) {
        return status;
    }
    return placeFrame(step, frame, AudioEntry::Decoded);
}

Status writeSilence(AudioStep& step, std::int64_t count) {
    const TranscodeState& state = step.state;
    const AudioTrackFormat& track = state.session.audioFormat;
    FFmpeg::Frame silence(av_frame_alloc());
    if (!silence) {
        return Status::outOfMemory();
    }
    silence->format = track.sampleFormat;
    silence->sample_rate = track.sampleRate;
    silence->nb_samples = SilenceBlockSamples;
    int result = av_channel_layout_copy(&silence->ch_layout, track.layout.get());
    if (result >= 0) {
        result = av_frame_get_buffer(silence.get(), 0);
    }
    if (result < 0) {
        return Status::outOfMemory(result);
    }
    av_samples_set_silence(silence->extended_data, 0, SilenceBlockSamples, track.channels(),
                           track.sampleFormat);
    while (count > 0) {
        if (state.cancelled()) {
            return Status::cancelled();
        }
        const std::int64_t n = std::min<std::int64_t>(count, SilenceBlockSamples);
        if (Status status = writeSamples(step.output, state.session, silence->extended_data, n);
            !status.ok()) {
            return status;
        }
        count -= n;
    }
    return {};
}

// Where the input's timestamps end on the output timeline, in a format whose timestamps may jump (where
// repair follows them); none where that is not known. With video, the video's shift says how much of the
// input's time the output holds: a jump that the audio alone makes does not lengthen it.
std::int64_t spanEndUs(const TranscodeState& state) {
    const AVFormatContext* input = state.input;
    const Timeline& timeline = state.timeline;
    if (!timeline.discontinuous || !input || input->duration <= 0 || input->start_time == AV_NOPTS_VALUE ||
        input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
        timeline.origin == AV_NOPTS_VALUE) {
        return AV_NOPTS_VALUE;
    }
    const std::int64_t shift =
        state.session.videoTrack >= 0 ? state.video.jumps.shift : state.audio.jumps.shift;
    return input->start_time + input->duration - timeline.origin + shift;
}

// Audio that would end beyond the input's span has no place: it is dropped, not padded to.
bool beyondSpan(AudioStep& step, std::int64_t endUs) {
    const std::int64_t end = spanEndUs(step.state);
    if (end == AV_NOPTS_VALUE || endUs <= end + SpanMargin) {
        return false;
    }
    if (step.audio.droppedBeyondSpan == 0) {
        step.state.session.log(QStringLiteral("Audio at %1 s lies beyond the input's span (%2 s), dropped")
                                   .arg(double(endUs) / 1e6, 0, 'f', 2)
                                   .arg(double(end) / 1e6, 0, 'f', 2));
    }
    ++step.audio.droppedBeyondSpan;
    return true;
}

Status correct(AudioStep& step, std::int64_t difference, bool first) {
    const TranscodeState& state = step.state;
    AudioPlacement& audio = step.audio;
    if (Status status = RepairLimits::checkSilence(state, difference); !status.ok()) {
        return status;
    }
    if (first) {
        // The first frame is put exactly on the timeline, silently.
        if (difference > 0) {
            return writeSilence(step, difference);
        }
        trimSamples(step.output, -difference);
        return {};
    }
    if (audio.corrections < MaxLoggedCorrections) {
        state.session.log(
            QStringLiteral("Audio %1 of %2 samples at sample %3, %4")
                .arg(difference > 0 ? QStringLiteral("gap") : QStringLiteral("overlap"))
                .arg(std::llabs(difference))
                .arg(position(state))
                .arg(difference > 0 ? QStringLiteral("padding with silence") : QStringLiteral("trimming")));
    }
    ++audio.corrections;
    if (difference > 0) {
        audio.silenceAdded += difference;
        return writeSilence(step, difference);
    }
    audio.trimmed += -difference;
    trimSamples(step.output, -difference);
    return {};
}

// Where a frame stands when it is aligned: its time in microseconds and in track samples, the audio
// position, and how far the video has gone ahead of it (none before a video frame was written).
struct AudioFrameTime {
    std::int64_t us = 0;
    std::int64_t samples = 0;
    std::int64_t position = 0; // samples
    std::int64_t positionUs = 0;
    bool videoKnown = false;
    std::int64_t videoLead = AV_NOPTS_VALUE;
};

AudioFrameTime frameTime(const TranscodeState& state, const AVFrame* frame) {
    const AudioTrackFormat& track = state.session.audioFormat;
    const Timeline& timeline = state.timeline;
    const AVRational streamBase = state.audioStream->time_base;
    AudioFrameTime at;
    at.us = av_rescale_q(frame->best_effort_timestamp, streamBase, AV_TIME_BASE_Q);
    at.samples = av_rescale_q(frame->best_effort_timestamp, streamBase, trackTimeBase(track));
    at.position = position(state);
    at.positionUs = samplesToUs(track, at.position);
    at.videoKnown = state.session.videoTrack >= 0 && state.video.framesWritten > 0;
    if (at.videoKnown) {
        at.videoLead = timeline.framesToUs(state.video.framesWritten) - at.positionUs;
    }
    return at;
}

// What taking a jump leaves: the frame held for the video, or the difference still to correct and whether
// it is exact (the video's shift is where its frame really lies, and the audio follows it to the sample).
struct JumpTaken {
    bool held = false;
    std::int64_t difference = 0;
    bool exact = false;
};

// A jump that this frame makes: the video's shift when the audio adopts it, else a new shift that continues
// without a gap, unless the frame must wait for the video to make the same jump.
JumpTaken takeJump(AudioStep& step, const AudioFrameTime& at, std::int64_t jumpSamples, bool adopted,
                   bool waits) {
    const TranscodeState& state = step.state;
    StreamShift& jumps = step.audio.jumps;
    JumpTaken taken;
    QString outcome;
    if (adopted) {
        jumps.adopt(state.video.jumps);
        taken.difference = differenceFor(state, at.samples, jumps.shift);
        outcome = QStringLiteral("shifted as the video (off by %1 samples)").arg(taken.difference);
        taken.exact = true;
    } else {
        if (waits) {
            taken.held = true; // until the video makes the same jump
            return taken;
        }
        jumps.jump(state.timeline.origin - at.us + at.positionUs, at.positionUs, state.video.jumps);
        outcome = QStringLiteral("continuing without a gap");
    }
    state.session.log(QStringLiteral("Audio timestamp jump by %1 samples at sample %2, %3")
                          .arg(jumpSamples)
                          .arg(at.position)
                          .arg(outcome));
    return taken;
}

// The gap or overlap left once any jump is taken: a small one stays (unless it is exact or the first
// frame's), one that would reach beyond the input's span drops the frame, any other is corrected.
Result<AudioAlignment> correctDifference(AudioStep& step, const AudioFrameTime& at, std::int64_t difference,
                                         bool first, bool exact) {
    const TranscodeState& state = step.state;
    const AudioTrackFormat& track = state.session.audioFormat;
    if (difference == 0) {
        return AudioAlignment::Write;
    }
    if (!first && !exact && std::llabs(samplesToUs(track, difference)) <= SmallAudioDeviation) {
        return AudioAlignment::Write;
    }
    if (difference > 0 && beyondSpan(step, at.positionUs + samplesToUs(track, difference))) {
        return AudioAlignment::Drop;
    }
    if (step.converter.resampler) {
        if (Status status = drainResampler(step.converter, step.output, state.session); !status.ok()) {
            return status;
        }
        difference = differenceFor(state, at.samples, step.audio.jumps.shift);
    }
    if (Status status = correct(step, difference, first); !status.ok()) {
        return status;
    }
    return AudioAlignment::Write;
}

// The timing step of a timed frame that is placed as decoded or released: absorbs or follows a jump, holds
// the frame (a suspect, or a jump that waits for the video), or corrects a gap or overlap.
Result<AudioAlignment> alignTimed(AudioStep& step, const AudioFrameTime& at, std::int64_t difference,
                                  bool first, bool released) {
    const TranscodeState& state = step.state;
    const AudioTrackFormat& track = state.session.audioFormat;
    const Timeline& timeline = state.timeline;
    const std::int64_t tolerance = first ? JumpThreshold : AudioJumpTolerance;
    const bool jump = timeline.isJump(samplesToUs(track, difference), tolerance, first, at.videoLead);
    const bool adopted =
        jump && step.audio.jumps.adoptsJumpOf(state.video.jumps, at.positionUs, [&](std::int64_t shift) {
            return timeline.isJump(samplesToUs(track, differenceFor(state, at.samples, shift)), JumpThreshold,
                                   first, at.videoLead);
        });
    if (!adopted && !first && !released && timeline.discontinuous &&
        std::llabs(samplesToUs(track, difference)) > SmallAudioDeviation) {
        // One corrupted timestamp must not move the rest of the file: the next frame decides.
        step.audio.suspect = true;
        step.audio.suspectJump = jump;
        return AudioAlignment::Hold;
    }
    if (!jump) {
        return correctDifference(step, at, difference, first, false);
    }
    const JumpTaken taken = takeJump(step, at, difference, adopted, !released && !first && at.videoKnown);
    if (taken.held) {
        return AudioAlignment::Hold;
    }
    return correctDifference(step, at, taken.difference, first, taken.exact);
}

// The timing step of a frame that nothing holds back: one without a timestamp or beyond the input's span,
// and the first after a rejected suspect, are settled here; any other is aligned by its timestamp.
Result<AudioAlignment> alignAudioFrame(AudioStep& step, const AVFrame* frame, AudioEntry entry) {
    const TranscodeState& state = step.state;
    const bool first = !step.audio.started;
    step.audio.started = true;
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        return AudioAlignment::Write;
    }
    const AudioFrameTime at = frameTime(state, frame);
    if (beyondSpan(step, at.positionUs)) {
        return AudioAlignment::Drop;
    }
    const std::int64_t difference = differenceFor(state, at.samples, step.audio.jumps.shift);
    if (entry == AudioEntry::InSequence) {
        state.session.log(
            QStringLiteral("Audio timestamp off by %1 samples at sample %2 and not followed by the next "
                           "frame, placed in sequence")
                .arg(difference)
                .arg(at.position));
        return AudioAlignment::Write;
    }
    // Released frames waited already: they are placed now, not held again.
    return alignTimed(step, at, difference, first, entry != AudioEntry::Decoded);
}

Status placeFrame(AudioStep& step, const AVFrame* frame, AudioEntry entry) {
    if (!step.audio.held.empty() && step.audio.suspect) {
        return confirmSuspect(step, frame);
    }
    if (!step.audio.held.empty()) {
        return holdFrame(step, frame);
    }
    const Result<AudioAlignment> aligned = alignAudioFrame(step, frame, entry);
    if (!aligned.ok()) {
        return aligned.status();
    }
    if (aligned.value() == AudioAlignment::Hold) {
        return holdFrame(step, frame);
    }
    if (aligned.value() == AudioAlignment::Drop) {
        return {};
    }
    return convertAudio(step.converter, step.output, step.state.session, frame);
}

Status releaseHeld(AudioStep& step, AudioEntry firstEntry) {
    const std::deque<FFmpeg::Frame> frames = step.audio.held.take();
    step.audio.suspect = false;
    AudioEntry entry = firstEntry;
    for (const auto& frame : frames) {
        if (Status status = placeFrame(step, frame.get(), entry); !status.ok()) {
            return status;
        }
        entry = AudioEntry::Decoded;
    }
    return {};
}

} // namespace

Status placeAudioFrame(AudioPlacement& audio, AudioConverter& converter, AudioOutput& output,
                       const TranscodeState& state, const AVFrame* frame) {
    AudioStep step{audio, converter, output, state};
    return placeFrame(step, frame, AudioEntry::Decoded);
}

Status releaseHeldAudio(AudioPlacement& audio, AudioConverter& converter, AudioOutput& output,
                        const TranscodeState& state) {
    AudioStep step{audio, converter, output, state};
    return releaseHeld(step, AudioEntry::Released);
}

Status finishAudio(AudioPlacement& audio, AudioConverter& converter, AudioOutput& output,
                   const TranscodeState& state) {
    AudioStep step{audio, converter, output, state};
    if (!audio.held.empty()) {
        if (Status status = releaseHeld(step, AudioEntry::Released); !status.ok()) {
            return status;
        }
    }
    if (Status status = drainResampler(converter, output, state.session); !status.ok()) {
        return status;
    }
    const std::int64_t written = output.samplesWritten;
    if (state.session.audioTrack < 0 || written < 1 || written >= MinimumAudioSamples) {
        return {};
    }
    state.session.log(QStringLiteral("The audio has only %1 samples, padded with silence to %2")
                          .arg(written)
                          .arg(MinimumAudioSamples));
    return writeSilence(step, MinimumAudioSamples - written);
}

std::int64_t audioOriginAt(const TranscodeState& state, const AVFrame* frame) {
    const std::int64_t us =
        av_rescale_q(frame->best_effort_timestamp, state.audioStream->time_base, AV_TIME_BASE_Q);
    return us - samplesToUs(state.session.audioFormat, position(state));
}

AudioReach audioReach(const TranscodeState& state) {
    AudioReach reach;
    reach.holding = !state.audio.held.empty();
    const int sampleRate = state.session.audioFormat.sampleRate;
    if (state.session.audioTrack >= 0 && state.audio.started && sampleRate >= 1) {
        reach.positionUs = av_rescale(position(state), 1000000, sampleRate);
    }
    return reach;
}

} // namespace Orvanta

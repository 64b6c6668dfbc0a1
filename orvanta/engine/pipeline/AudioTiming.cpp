#include "pipeline/AudioTiming.h"

#include "pipeline/AudioConversion.h"
#include "pipeline/RepairLimits.h"
#include "pipeline/SessionOpening.h"

#include <algorithm>
#include <cstdlib>

namespace Orvanta {
namespace {

constexpr std::size_t MaxPlanes = 8;
constexpr std::int64_t HoldLimit = 3000000;          // 3 s of held audio
constexpr std::int64_t SmallAudioDeviation = 40000;  // 40 ms
constexpr std::int64_t PreOpenAudioLimit = 10000000; // 10 s of audio before a video frame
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

Status placeFrame(TranscodeState& state, const AVFrame* frame, AudioEntry entry);
Status releaseHeld(TranscodeState& state, AudioEntry firstEntry);

AVRational trackTimeBase(const AudioConverter& converter) {
    return AVRational{1, converter.trackSampleRate};
}

std::int64_t samplesToUs(const AudioConverter& converter, std::int64_t samples) {
    return av_rescale_q(samples, trackTimeBase(converter), AV_TIME_BASE_Q);
}

std::int64_t usToSamples(const AudioConverter& converter, std::int64_t us) {
    return av_rescale_q(us, AV_TIME_BASE_Q, trackTimeBase(converter));
}

Status holdFrame(TranscodeState& state, const AVFrame* frame) {
    if (Status status = state.audio.held.push(frame); !status.ok()) {
        return status;
    }
    return state.audio.held.duration <= HoldLimit ? Status() : releaseHeld(state, AudioEntry::Released);
}

// Gap (positive) or overlap (negative) of a frame at ts samples against the timeline, for a shift.
std::int64_t differenceFor(const TranscodeState& state, std::int64_t ts, std::int64_t shift) {
    return ts - usToSamples(state.audioConverter, state.timeline.origin - shift) -
           audioPosition(state.audio, state.audioConverter);
}

std::int64_t audioTimeUs(const TranscodeState& state, const AVFrame* frame) {
    return av_rescale_q(frame->best_effort_timestamp, state.audioStream->time_base, AV_TIME_BASE_Q);
}

// The frame after a held suspect decides: one that continues it confirms the step, which then waits for
// the video as any audio jump does (or, without video, is taken at once); one that does not shows that the
// suspect's timestamp alone was wrong, and the suspect is written in sequence.
Status confirmSuspect(TranscodeState& state, const AVFrame* frame) {
    AudioPlacement& audio = state.audio;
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
        Status held = holdFrame(state, frame);
        return !held.ok() || waitForVideo || audio.held.empty() ? held
                                                                : releaseHeld(state, AudioEntry::Released);
    }
    if (Status status = releaseHeld(state, AudioEntry::InSequence); !status.ok()) {
        return status;
    }
    return placeFrame(state, frame, AudioEntry::Decoded);
}

Status writeSilence(TranscodeState& state, std::int64_t count) {
    const AudioConverter& converter = state.audioConverter;
    FFmpeg::Frame silence(av_frame_alloc());
    if (!silence) {
        return Status::outOfMemory();
    }
    silence->format = converter.trackSampleFormat;
    silence->sample_rate = converter.trackSampleRate;
    silence->nb_samples = SilenceBlockSamples;
    int result = av_channel_layout_copy(&silence->ch_layout, converter.trackLayout.get());
    if (result >= 0) {
        result = av_frame_get_buffer(silence.get(), 0);
    }
    if (result < 0) {
        return Status::outOfMemory(result);
    }
    av_samples_set_silence(silence->extended_data, 0, SilenceBlockSamples, converter.trackChannels(),
                           converter.trackSampleFormat);
    while (count > 0) {
        if (state.cancelled()) {
            return Status::cancelled();
        }
        const std::int64_t n = std::min<std::int64_t>(count, SilenceBlockSamples);
        if (Status status = writeSamples(state.audio, converter, state.session, silence->extended_data, n);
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
    const std::int64_t shift = state.session.videoTrack >= 0 ? timeline.videoShift : timeline.audioShift;
    return input->start_time + input->duration - timeline.origin + shift;
}

// Audio that would end beyond the input's span has no place: it is dropped, not padded to.
bool beyondSpan(TranscodeState& state, std::int64_t endUs) {
    const std::int64_t end = spanEndUs(state);
    if (end == AV_NOPTS_VALUE || endUs <= end + SpanMargin) {
        return false;
    }
    if (state.audio.droppedBeyondSpan == 0) {
        state.session.log(QStringLiteral("Audio at %1 s lies beyond the input's span (%2 s), dropped")
                              .arg(double(endUs) / 1e6, 0, 'f', 2)
                              .arg(double(end) / 1e6, 0, 'f', 2));
    }
    ++state.audio.droppedBeyondSpan;
    return true;
}

Status correct(TranscodeState& state, std::int64_t difference, bool first) {
    AudioPlacement& audio = state.audio;
    if (Status status = RepairLimits::checkSilence(state, difference); !status.ok()) {
        return status;
    }
    if (first) {
        // The first frame is put exactly on the timeline, silently.
        if (difference > 0) {
            return writeSilence(state, difference);
        }
        audio.pendingTrim += -difference;
        return {};
    }
    if (audio.corrections < MaxLoggedCorrections) {
        state.session.log(
            QStringLiteral("Audio %1 of %2 samples at sample %3, %4")
                .arg(difference > 0 ? QStringLiteral("gap") : QStringLiteral("overlap"))
                .arg(std::llabs(difference))
                .arg(audioPosition(audio, state.audioConverter))
                .arg(difference > 0 ? QStringLiteral("padding with silence") : QStringLiteral("trimming")));
    }
    ++audio.corrections;
    if (difference > 0) {
        audio.silenceAdded += difference;
        return writeSilence(state, difference);
    }
    audio.trimmed += -difference;
    audio.pendingTrim += -difference;
    return {};
}

// The timing step of a frame that nothing holds back: corrects a gap or overlap, absorbs or follows a jump,
// or holds the frame (a suspect, or a jump that waits for the video).
Result<AudioAlignment> alignAudioFrame(TranscodeState& state, const AVFrame* frame, AudioEntry entry) {
    AudioPlacement& audio = state.audio;
    const AudioConverter& converter = state.audioConverter;
    Timeline& timeline = state.timeline;
    const bool first = !audio.started;
    audio.started = true;
    // Released frames waited already: they are placed now, not held again.
    const bool released = entry != AudioEntry::Decoded;
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        return AudioAlignment::Write;
    }
    const AVRational streamBase = state.audioStream->time_base;
    const std::int64_t t = av_rescale_q(frame->best_effort_timestamp, streamBase, AV_TIME_BASE_Q);
    const std::int64_t ts = av_rescale_q(frame->best_effort_timestamp, streamBase, trackTimeBase(converter));
    if (timeline.origin == AV_NOPTS_VALUE) {
        timeline.origin = t - samplesToUs(converter, audioPosition(audio, converter));
    }
    const std::int64_t pos = audioPosition(audio, converter);
    const std::int64_t posUs = samplesToUs(converter, pos);
    const bool videoKnown = state.session.videoTrack >= 0 && state.video.framesWritten > 0;
    const std::int64_t video = videoKnown ? timeline.framesToUs(state.video.framesWritten) : AV_NOPTS_VALUE;
    const std::int64_t lead = videoKnown ? video - posUs : AV_NOPTS_VALUE;

    if (beyondSpan(state, posUs)) {
        return AudioAlignment::Drop;
    }
    std::int64_t difference = differenceFor(state, ts, timeline.audioShift);
    if (entry == AudioEntry::InSequence) {
        state.session.log(
            QStringLiteral("Audio timestamp off by %1 samples at sample %2 and not followed by the next "
                           "frame, placed in sequence")
                .arg(difference)
                .arg(pos));
        return AudioAlignment::Write;
    }
    const std::int64_t tolerance = first ? JumpThreshold : AudioJumpTolerance;
    const bool jump = timeline.isJump(samplesToUs(converter, difference), tolerance, first, lead);
    const bool adopted = jump && timeline.adoptsLastJump(timeline.audioShift, posUs, [&](std::int64_t shift) {
        return timeline.isJump(samplesToUs(converter, differenceFor(state, ts, shift)), JumpThreshold, first,
                               lead);
    });
    if (!adopted && !first && !released && timeline.discontinuous &&
        std::llabs(samplesToUs(converter, difference)) > SmallAudioDeviation) {
        // One corrupted timestamp must not move the rest of the file: the next frame decides.
        audio.suspect = true;
        audio.suspectJump = jump;
        return AudioAlignment::Hold;
    }
    bool exact = false;
    if (jump) {
        const std::int64_t jumpSamples = difference;
        QString outcome;
        if (adopted) {
            timeline.audioShift = timeline.lastJumpShift;
            difference = differenceFor(state, ts, timeline.audioShift);
            outcome = QStringLiteral("shifted as the video (off by %1 samples)").arg(difference);
            // The video's shift is where its frame really lies: the audio follows it to the sample.
            exact = true;
        } else {
            if (!released && !first && videoKnown) {
                return AudioAlignment::Hold; // held until the video makes the same jump
            }
            timeline.audioShift = timeline.lastJumpShift = timeline.origin - t + posUs;
            timeline.lastJumpPosition = posUs;
            difference = 0;
            outcome = QStringLiteral("continuing without a gap");
        }
        state.session.log(QStringLiteral("Audio timestamp jump by %1 samples at sample %2, %3")
                              .arg(jumpSamples)
                              .arg(pos)
                              .arg(outcome));
    }
    if (difference == 0) {
        return AudioAlignment::Write;
    }
    if (!first && !exact && std::llabs(samplesToUs(converter, difference)) <= SmallAudioDeviation) {
        return AudioAlignment::Write;
    }
    if (difference > 0 && beyondSpan(state, posUs + samplesToUs(converter, difference))) {
        return AudioAlignment::Drop;
    }
    if (converter.resampler) {
        if (Status status = drainResampler(state.audioConverter, audio, state.session); !status.ok()) {
            return status;
        }
        difference = differenceFor(state, ts, timeline.audioShift);
    }
    if (Status status = correct(state, difference, first); !status.ok()) {
        return status;
    }
    return AudioAlignment::Write;
}

Status placeFrame(TranscodeState& state, const AVFrame* frame, AudioEntry entry) {
    if (!state.audio.held.empty() && state.audio.suspect) {
        return confirmSuspect(state, frame);
    }
    if (!state.audio.held.empty()) {
        return holdFrame(state, frame);
    }
    const Result<AudioAlignment> aligned = alignAudioFrame(state, frame, entry);
    if (!aligned.ok()) {
        return aligned.status();
    }
    if (aligned.value() == AudioAlignment::Hold) {
        return holdFrame(state, frame);
    }
    if (aligned.value() == AudioAlignment::Drop) {
        return {};
    }
    return convertAudio(state.audioConverter, state.audio, state.session, frame);
}

Status releaseHeld(TranscodeState& state, AudioEntry firstEntry) {
    const std::deque<FFmpeg::Frame> frames = state.audio.held.take();
    state.audio.suspect = false;
    AudioEntry entry = firstEntry;
    for (const auto& frame : frames) {
        if (Status status = placeFrame(state, frame.get(), entry); !status.ok()) {
            return status;
        }
        entry = AudioEntry::Decoded;
    }
    return {};
}

} // namespace

Status acceptAudioFrame(TranscodeState& state, const AVFrame* frame) {
    if (state.session.open) {
        return placeFrame(state, frame, AudioEntry::Decoded);
    }
    if (Status status = state.audio.beforeSession.push(frame); !status.ok()) {
        return status;
    }
    if (state.videoStream && state.audio.beforeSession.duration <= PreOpenAudioLimit) {
        return {};
    }
    return openSession(state, nullptr);
}

Status placeAudioFrame(TranscodeState& state, const AVFrame* frame) {
    return placeFrame(state, frame, AudioEntry::Decoded);
}

Status releaseHeldAudio(TranscodeState& state) {
    return releaseHeld(state, AudioEntry::Released);
}

Status finishAudio(TranscodeState& state) {
    if (!state.audio.held.empty()) {
        if (Status status = releaseHeld(state, AudioEntry::Released); !status.ok()) {
            return status;
        }
    }
    if (Status status = drainResampler(state.audioConverter, state.audio, state.session); !status.ok()) {
        return status;
    }
    const std::int64_t written = state.audio.samplesWritten;
    if (state.session.audioTrack < 0 || written < 1 || written >= MinimumAudioSamples) {
        return {};
    }
    state.session.log(QStringLiteral("The audio has only %1 samples, padded with silence to %2")
                          .arg(written)
                          .arg(MinimumAudioSamples));
    return writeSilence(state, MinimumAudioSamples - written);
}

Status writeSamples(AudioPlacement& placement, const AudioConverter& converter, const CoreSession& session,
                    std::uint8_t* const* planes, std::int64_t count) {
    const std::int64_t skip = std::min(count, placement.pendingTrim);
    placement.pendingTrim -= skip;
    const std::int64_t rest = count - skip;
    if (rest <= 0) {
        return {};
    }
    const AVSampleFormat format = converter.trackSampleFormat;
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = converter.trackChannels();
    const std::size_t stride = std::size_t(bytes) * (planar ? 1 : std::size_t(channels));
    QuorvexPro::Planes pointers{};
    const std::size_t planeCount = std::min<std::size_t>(planar ? std::size_t(channels) : 1, MaxPlanes);
    for (std::size_t i = 0; i < planeCount; ++i) {
        pointers[i] = planes[i] + std::size_t(skip) * stride;
    }
    const int result = session.client->writeAudio(session.audioTrack, pointers, std::size_t(rest) * stride);
    if (result < 0) {
        return Status::failure(result, QStringLiteral("Encoding failed at audio sample %1 (error %2)")
                                           .arg(placement.samplesWritten)
                                           .arg(coreResultText(result)));
    }
    placement.samplesWritten += rest;
    return {};
}

std::int64_t audioPosition(const AudioPlacement& placement, const AudioConverter& converter) {
    std::int64_t position = placement.samplesWritten - placement.pendingTrim;
    if (converter.resampler) {
        position += swr_get_delay(converter.resampler.get(), converter.trackSampleRate);
    }
    return position;
}

} // namespace Orvanta

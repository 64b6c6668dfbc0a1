/*
 * Takes decoded audio frames whose format may change along the way and brings them into the one
 * format of the track. A frame already in that format goes straight to writeSamples; any other
 * goes through a resampler kept in the state, which is rebuilt when the input format changes.
 * Before a resampler is replaced or bypassed it is drained, so that its delayed samples come out
 * ahead of the newer ones. The timing code drains it for the same reason before it corrects a gap
 * or overlap.
 */
#include "engine/AudioConversion.h"

#include "engine/AudioTiming.h"

namespace Orvanta {
namespace {

QString describeLayout(const AVChannelLayout& layout) {
    return QString::fromStdString(FFmpeg::layoutText(layout));
}

QString sampleFormatName(int format) {
    const char* name = av_get_sample_fmt_name(AVSampleFormat(format));
    return name ? QString::fromUtf8(name) : QStringLiteral("?");
}

bool matchesTrack(const TranscodeState& state, const AVFrame* frame) {
    return frame->format == state.trackSampleFormat && frame->sample_rate == state.trackSampleRate &&
           av_channel_layout_compare(&frame->ch_layout, state.trackLayout.get()) == 0;
}

// Without a resampler the answer is false, so the first frame that needs converting, and the first
// such frame after a drain, makes convertAudio build a new one.
bool matchesResampler(const TranscodeState& state, const AVFrame* frame) {
    return state.resampler && frame->format == state.resamplerInputFormat &&
           frame->sample_rate == state.resamplerInputRate &&
           av_channel_layout_compare(&frame->ch_layout, state.resamplerInputLayout.get()) == 0;
}

Status makeResampler(TranscodeState& state, const AVFrame* frame) {
    SwrContext* context = nullptr;
    int result =
        swr_alloc_set_opts2(&context, state.trackLayout.get(), AVSampleFormat(state.trackSampleFormat),
                            state.trackSampleRate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    // Owned from here on, so the context is freed on the failure return below. The state receives
    // it only once it is initialized and the input layout is copied.
    FFmpeg::Resampler resampler(context);
    if (result >= 0) {
        result = swr_init(resampler.get());
    }
    if (result >= 0) {
        result = state.resamplerInputLayout.copyFrom(frame->ch_layout);
    }
    if (result < 0) {
        return Status::failure(result,
                               QStringLiteral("Cannot convert the audio format of the input file (%1)")
                                   .arg(ffmpegError(result)));
    }
    state.resampler = std::move(resampler);
    state.resamplerInputRate = frame->sample_rate;
    state.resamplerInputFormat = frame->format;
    logLine(state, QStringLiteral("Converting audio %1 Hz %2 %3 to the track format %4 Hz %5 %6")
                       .arg(frame->sample_rate)
                       .arg(describeLayout(frame->ch_layout), sampleFormatName(frame->format))
                       .arg(state.trackSampleRate)
                       .arg(describeLayout(*state.trackLayout), sampleFormatName(state.trackSampleFormat)));
    return {};
}

// nb_samples serves as the capacity of the frame and is not lowered after a short conversion. With
// room for 1200 samples, a need of 1100 reuses the buffer and a need of 1300 allocates a new one.
Status growConversionFrame(TranscodeState& state, int needed) {
    if (state.conversionFrame && state.conversionFrame->nb_samples >= needed) {
        return {};
    }
    state.conversionFrame.reset(av_frame_alloc());
    if (!state.conversionFrame) {
        return Status::outOfMemory();
    }
    state.conversionFrame->format = state.trackSampleFormat;
    state.conversionFrame->sample_rate = state.trackSampleRate;
    state.conversionFrame->nb_samples = needed;
    int result = av_channel_layout_copy(&state.conversionFrame->ch_layout, state.trackLayout.get());
    if (result >= 0) {
        result = av_frame_get_buffer(state.conversionFrame.get(), 0);
    }
    if (result < 0) {
        state.conversionFrame.reset();
        return Status::outOfMemory(result);
    }
    return {};
}

} // namespace

Status resampleAndWrite(TranscodeState& state, const std::uint8_t** input, int count) {
    // An upper limit that includes what the resampler still buffers, so the output fits the frame.
    // From 44100 to 48000 Hz, 1024 samples make about 1115, but a call may give fewer and keep the
    // rest for the next one.
    const int needed = swr_get_out_samples(state.resampler.get(), count);
    if (needed < 0) {
        return Status::failure(needed,
                               QStringLiteral("Audio conversion failed (%1)").arg(ffmpegError(needed)));
    }
    if (needed == 0) {
        return {};
    }
    if (Status status = growConversionFrame(state, needed); !status.ok()) {
        return status;
    }
    const int got =
        swr_convert(state.resampler.get(), state.conversionFrame->extended_data, needed, input, count);
    if (got < 0) {
        return Status::failure(got, QStringLiteral("Audio conversion failed (%1)").arg(ffmpegError(got)));
    }
    if (got == 0) {
        return {};
    }
    return writeSamples(state, state.conversionFrame->extended_data, got);
}

Status drainResampler(TranscodeState& state) {
    if (!state.resampler) {
        return {};
    }
    Status result = resampleAndWrite(state, nullptr, 0);
    // Freed even when the flush failed, so that matchesResampler turns false and later input does
    // not enter a context that was already flushed.
    state.resampler.reset();
    return result;
}

Status convertAudio(TranscodeState& state, const AVFrame* frame) {
    auto* planes = const_cast<const std::uint8_t**>(frame->extended_data);
    if (matchesTrack(state, frame)) {
        if (Status status = drainResampler(state); !status.ok()) {
            return status;
        }
        return writeSamples(state, frame->extended_data, frame->nb_samples);
    }
    // Frames of an unchanged format keep the running resampler, whose buffered history joins one
    // frame to the next without a break.
    if (!matchesResampler(state, frame)) {
        if (Status status = drainResampler(state); !status.ok()) {
            return status;
        }
        if (Status status = makeResampler(state, frame); !status.ok()) {
            return status;
        }
    }
    return resampleAndWrite(state, planes, frame->nb_samples);
}

} // namespace Orvanta

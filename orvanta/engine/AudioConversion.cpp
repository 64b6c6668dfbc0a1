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

bool matchesResampler(const TranscodeState& state, const AVFrame* frame) {
    return state.resampler && frame->format == state.resamplerInputFormat &&
           frame->sample_rate == state.resamplerInputRate &&
           av_channel_layout_compare(&frame->ch_layout, state.resamplerInputLayout.get()) == 0;
}

int makeResampler(TranscodeState& state, const AVFrame* frame) {
    SwrContext* context = nullptr;
    int result =
        swr_alloc_set_opts2(&context, state.trackLayout.get(), AVSampleFormat(state.trackSampleFormat),
                            state.trackSampleRate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    FFmpeg::Resampler resampler(context);
    if (result >= 0) {
        result = swr_init(resampler.get());
    }
    if (result >= 0) {
        result = state.resamplerInputLayout.copyFrom(frame->ch_layout);
    }
    if (result < 0) {
        return failWith(
            state,
            QStringLiteral("Cannot convert the audio format of the input file (%1)").arg(ffmpegError(result)),
            result);
    }
    state.resampler = std::move(resampler);
    state.resamplerInputRate = frame->sample_rate;
    state.resamplerInputFormat = frame->format;
    logLine(state, QStringLiteral("Converting audio %1 Hz %2 %3 to the track format %4 Hz %5 %6")
                       .arg(frame->sample_rate)
                       .arg(describeLayout(frame->ch_layout), sampleFormatName(frame->format))
                       .arg(state.trackSampleRate)
                       .arg(describeLayout(*state.trackLayout), sampleFormatName(state.trackSampleFormat)));
    return 0;
}

int growConversionFrame(TranscodeState& state, int needed) {
    if (state.conversionFrame && state.conversionFrame->nb_samples >= needed) {
        return 0;
    }
    state.conversionFrame.reset(av_frame_alloc());
    if (!state.conversionFrame) {
        return failWith(state, QStringLiteral("Out of memory"), AVERROR(ENOMEM));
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
        return failWith(state, QStringLiteral("Out of memory"), result);
    }
    return 0;
}

} // namespace

int resampleAndWrite(TranscodeState& state, const std::uint8_t** input, int count) {
    const int needed = swr_get_out_samples(state.resampler.get(), count);
    if (needed < 0) {
        return failWith(state, QStringLiteral("Audio conversion failed (%1)").arg(ffmpegError(needed)),
                        needed);
    }
    if (needed == 0) {
        return 0;
    }
    if (const int result = growConversionFrame(state, needed); result < 0) {
        return result;
    }
    const int got =
        swr_convert(state.resampler.get(), state.conversionFrame->extended_data, needed, input, count);
    if (got < 0) {
        return failWith(state, QStringLiteral("Audio conversion failed (%1)").arg(ffmpegError(got)), got);
    }
    if (got == 0) {
        return 0;
    }
    return writeSamples(state, state.conversionFrame->extended_data, got);
}

int drainResampler(TranscodeState& state) {
    if (!state.resampler) {
        return 0;
    }
    const int result = resampleAndWrite(state, nullptr, 0);
    state.resampler.reset();
    return result;
}

int convertAudio(TranscodeState& state, const AVFrame* frame) {
    auto* planes = const_cast<const std::uint8_t**>(frame->extended_data);
    if (matchesTrack(state, frame)) {
        if (const int result = drainResampler(state); result < 0) {
            return result;
        }
        return writeSamples(state, frame->extended_data, frame->nb_samples);
    }
    if (!matchesResampler(state, frame)) {
        if (int result = drainResampler(state); result < 0) {
            return result;
        }
        if (int result = makeResampler(state, frame); result < 0) {
            return result;
        }
    }
    return resampleAndWrite(state, planes, frame->nb_samples);
}

} // namespace Orvanta

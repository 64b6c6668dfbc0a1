/*
 * Brings audio frames into the track's format with libswresample, or passes them straight on when
 * they have it already. A resampler may keep samples back between calls, so it is drained before a
 * frame in another format is written, which keeps the samples in order. The converter owns the
 * resampler, a record of the input format it was made for, and an output frame that is reused and
 * replaced only when too small.
 */
#include "pipeline/AudioConversion.h"

#include "pipeline/AudioWriting.h"

namespace Orvanta {
namespace {

QString describeLayout(const AVChannelLayout& layout) {
    return QString::fromStdString(FFmpeg::layoutText(layout));
}

QString sampleFormatName(int format) {
    // FFmpeg gives null for a format it does not know.
    const char* name = av_get_sample_fmt_name(AVSampleFormat(format));
    return name ? QString::fromUtf8(name) : QStringLiteral("?");
}

// Planar and packed variants are different sample formats, so a match also means that the plane
// pointers can be passed on as they are.
bool matchesTrack(const AudioTrackFormat& track, const AVFrame* frame) {
    return frame->format == track.sampleFormat && frame->sample_rate == track.sampleRate &&
           av_channel_layout_compare(&frame->ch_layout, track.layout.get()) == 0;
}

bool matchesResampler(const AudioConverter& converter, const AVFrame* frame) {
    // The resampler is tested first because the recorded input format outlives it after a drain.
    return converter.resampler && frame->format == converter.resamplerInputFormat &&
           frame->sample_rate == converter.resamplerInputRate &&
           av_channel_layout_compare(&frame->ch_layout, converter.resamplerInputLayout.get()) == 0;
}

// The converter gets the new resampler only after every step succeeded; until then a local handle
// owns it and frees it on failure.
Status makeResampler(AudioConverter& converter, const CoreSession& session, const AVFrame* frame) {
    const AudioTrackFormat& track = session.audioFormat;
    SwrContext* context = nullptr;
    int result =
        swr_alloc_set_opts2(&context, const_cast<AVChannelLayout*>(track.layout.get()), track.sampleFormat,
                            track.sampleRate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    FFmpeg::Resampler resampler(context);
    if (result >= 0) {
        result = swr_init(resampler.get());
    }
    if (result >= 0) {
        // A copy of its own, because the frame's layout need not outlive the frame.
        result = converter.resamplerInputLayout.copyFrom(frame->ch_layout);
    }
    if (result < 0) {
        return Status::failure(result,
                               QStringLiteral("Cannot convert the audio format of the input file (%1)")
                                   .arg(ffmpegError(result)));
    }
    converter.resampler = std::move(resampler);
    converter.resamplerInputRate = frame->sample_rate;
    converter.resamplerInputFormat = AVSampleFormat(frame->format);
    session.log(QStringLiteral("Converting audio %1 Hz %2 %3 to the track format %4 Hz %5 %6")
                    .arg(frame->sample_rate)
                    .arg(describeLayout(frame->ch_layout), sampleFormatName(frame->format))
                    .arg(track.sampleRate)
                    .arg(describeLayout(*track.layout), sampleFormatName(track.sampleFormat)));
    return {};
}

// Here nb_samples is the capacity, not the number of valid samples: a frame of 2048 serves a need
// of 1500, and a need of 3000 replaces it. Only the size is compared, so the track format must
// stay the same while the frame is in use.
Status growConversionFrame(AudioConverter& converter, const AudioTrackFormat& track, int needed) {
    if (converter.conversionFrame && converter.conversionFrame->nb_samples >= needed) {
        return {};
    }
    converter.conversionFrame.reset(av_frame_alloc());
    if (!converter.conversionFrame) {
        return Status::outOfMemory();
    }
    // av_frame_get_buffer sizes its planes from the format, sample count and layout, so these must
    // be set before it.
    converter.conversionFrame->format = track.sampleFormat;
    converter.conversionFrame->sample_rate = track.sampleRate;
    converter.conversionFrame->nb_samples = needed;
    int result = av_channel_layout_copy(&converter.conversionFrame->ch_layout, track.layout.get());
    if (result >= 0) {
        result = av_frame_get_buffer(converter.conversionFrame.get(), 0);
    }
    if (result < 0) {
        // A frame without buffers must not stay behind, or the size test above would accept it
        // next time.
        converter.conversionFrame.reset();
        return Status::outOfMemory(result);
    }
    return {};
}

// Runs the active resampler on input (none and 0 to flush it) and writes what comes out.
Status resampleAndWrite(AudioConverter& converter, AudioOutput& output, const CoreSession& session,
                        const std::uint8_t** input, int count) {
    // An upper bound that includes samples kept back earlier: 1024 samples from 44100 to 48000 Hz
    // come to about 1115, plus what was delayed.
    const int needed = swr_get_out_samples(converter.resampler.get(), count);
    if (needed < 0) {
        return Status::failure(needed,
                               QStringLiteral("Audio conversion failed (%1)").arg(ffmpegError(needed)));
    }
    if (needed == 0) {
        return {};
    }
    if (Status status = growConversionFrame(converter, session.audioFormat, needed); !status.ok()) {
        return status;
    }
    const int got = swr_convert(converter.resampler.get(), converter.conversionFrame->extended_data, needed,
                                input, count);
    if (got < 0) {
        return Status::failure(got, QStringLiteral("Audio conversion failed (%1)").arg(ffmpegError(got)));
    }
    // The resampler may keep all of the input for its filter and give it out with a later call.
    if (got == 0) {
        return {};
    }
    return writeSamples(output, session, converter.conversionFrame->extended_data, got);
}

} // namespace

Status drainResampler(AudioConverter& converter, AudioOutput& output, const CoreSession& session) {
    if (!converter.resampler) {
        return {};
    }
    Status result = resampleAndWrite(converter, output, session, nullptr, 0);
    // Dropped even when the flush failed; the next frame that needs conversion makes a new one.
    converter.resampler.reset();
    return result;
}

Status convertAudio(AudioConverter& converter, AudioOutput& output, const CoreSession& session,
                    const AVFrame* frame) {
    auto* planes = const_cast<const std::uint8_t**>(frame->extended_data);
    // If earlier frames were resampled, their tail must be written before this frame, which
    // bypasses the resampler.
    if (matchesTrack(session.audioFormat, frame)) {
        if (Status status = drainResampler(converter, output, session); !status.ok()) {
            return status;
        }
        return writeSamples(output, session, frame->extended_data, frame->nb_samples);
    }
    // Also taken when there is no resampler yet, in which case the drain does nothing.
    if (!matchesResampler(converter, frame)) {
        if (Status status = drainResampler(converter, output, session); !status.ok()) {
            return status;
        }
        if (Status status = makeResampler(converter, session, frame); !status.ok()) {
            return status;
        }
    }
    return resampleAndWrite(converter, output, session, planes, frame->nb_samples);
}

} // namespace Orvanta

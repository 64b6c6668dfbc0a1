/*
 * Encodes one audio track and hands the packets to the shared muxer. The constructor picks a
 * sample format, rate and layout the codec accepts, opens the encoder, adds its stream and sets up
 * a resampler only if the track differs from that choice. write copies the caller's samples into a
 * block and posts it to the worker; the posted job converts them if needed, collects them in a
 * FIFO and cuts that into encoder frames. finish posts the final flush the same way and drains the
 * worker, so it has to follow the last write. The FIFO, the resampler and the sample counters are
 * shared by these jobs, which rely on running in the order they were posted.
 */
#include "AudioEncoder.h"

#include "CoreError.h"
#include "EncoderThreads.h"
#include "PacketWriter.h"
#include "scene/SceneNodes.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace RefCore {
namespace {

// Encoders without a fixed frame size (PCM) get blocks of this many samples.
constexpr int VariableFrameSamples = 4096;

// Rounds of silence fed after the end, each as long as the resampler's delay: one is enough, the rest is
// margin.
constexpr int SilenceRounds = 4;

// Writes of a few thousand samples each: a fraction of a second, enough to ride over the encoder's jitter.
constexpr std::size_t QueuedBlocks = 16;

bool supportsFormat(const AVSampleFormat* list, AVSampleFormat format) {
    // A codec without a list states no restriction, so every format passes.
    if (!list) {
        return true;
    }
    for (; *list != AV_SAMPLE_FMT_NONE; ++list) {
        if (*list == format) {
            return true;
        }
    }
    return false;
}

// The list ends with 0. On a tie the earlier entry stays: 40000 against 48000 and 32000 gives
// 48000. A missing list leaves the rate unchanged.
int nearestRate(const int* list, int rate) {
    if (!list) {
        return rate;
    }
    int best = list[0];
    for (; *list; ++list) {
        if (std::abs(*list - rate) < std::abs(best - rate)) {
            best = *list;
        }
    }
    return best;
}

// An exact match wins; failing that, the first layout with the same number of channels, so one
// six-channel arrangement can stand in for another. Null means that the codec has no layout of
// that size. The result points into the list or at wanted itself, so the caller must copy it while
// wanted lives.
const AVChannelLayout* chooseLayout(const AVChannelLayout* list, const AVChannelLayout& wanted) {
    if (!list) {
        return &wanted;
    }
    const AVChannelLayout* sameCount = nullptr;
    for (; list->nb_channels; ++list) {
        if (av_channel_layout_compare(list, &wanted) == 0) {
            return list;
        }
        if (!sameCount && list->nb_channels == wanted.nb_channels) {
            sameCount = list;
        }
    }
    return sameCount;
}

// Lossless encoders of integer samples (FLAC, ALAC) code as many bits as this says: the source's precision
// where the encoder's format holds it. Float formats carry no such count.
int rawBits(AVSampleFormat encoderFormat, AVSampleFormat source) {
    // Planar and packed variants of a format carry the same precision, so both float kinds are
    // recognised by their packed form.
    const AVSampleFormat packed = av_get_packed_sample_fmt(encoderFormat);
    if (packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL) {
        return 0;
    }
    return std::min(significantBits(source), significantBits(encoderFormat));
}

} // namespace

AudioEncoder::AudioEncoder(const AudioTrack& audioTrack, const QuorvexPro::NodeInfo& node,
                           SharedMuxer& output)
    : track(audioTrack)
    , muxer(output)
    , frame(av_frame_alloc())
    , packet(av_packet_alloc())
    , worker(QueuedBlocks) {
    const auto codecName = SceneNodes::propertyOr(node, SceneNodes::Codec, "");
    codec = avcodec_find_encoder_by_name(codecName.c_str());
    // The lookup by name also finds video and subtitle encoders, hence the check of the type.
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) {
        throw CoreError(AVERROR_ENCODER_NOT_FOUND, "there is no audio encoder \"" + codecName + "\"");
    }
    encoder.reset(avcodec_alloc_context3(codec));
    if (!encoder || !frame || !packet) {
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    // Needs codec to be set, and must run before the context is filled in, since it decides
    // sampleFormat, sampleRate and layout.
    chooseFormat(node);
    encoder->sample_fmt = sampleFormat;
    encoder->sample_rate = sampleRate;
    encoder->time_base = AVRational{1, sampleRate};
    if (int result = av_channel_layout_copy(&encoder->ch_layout, layout.get()); result < 0) {
        throw CoreError(result, "out of memory");
    }
    // Containers with this flag want the codec's headers once in the stream description instead of
    // in the packets. The encoder reads the flag while opening, so it is set before openEncoder.
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    encoder->bits_per_raw_sample = rawBits(sampleFormat, track.sampleFormat);
    EncoderThreads::request(encoder.get(), track.encoderThreads);
    openEncoder(encoder.get(), codec, SceneNodes::options(node));
    threads = std::string("audio encoder ") + codec->name + ": " + EncoderThreads::describe(encoder.get());
    // The frame size is known only once the encoder is open. Zero means that it takes blocks of
    // any length, as PCM does.
    variableFrames = encoder->frame_size <= 0 || (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    frameSize = variableFrames ? VariableFrameSamples : encoder->frame_size;

    stream = avformat_new_stream(muxer.get(), nullptr);
    if (!stream) {
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    // Copies the parameters from the opened encoder, because opening is what fills in the codec's
    // header data.
    const int result = avcodec_parameters_from_context(stream->codecpar, encoder.get());
    if (result < 0) {
        throw CoreError(result, "cannot describe the audio stream: " + FFmpeg::errorText(result));
    }
    stream->time_base = encoder->time_base;
    prepareConversion();
}

void AudioEncoder::chooseFormat(const QuorvexPro::NodeInfo& node) {
    const auto requested = SceneNodes::propertyOr(node, SceneNodes::SampleFormat, "");
    if (!requested.empty()) {
        sampleFormat = av_get_sample_fmt(requested.c_str());
        // A format that was asked for by name is refused when the encoder lacks it, never
        // replaced; only without a request is the closest one chosen.
        if (sampleFormat == AV_SAMPLE_FMT_NONE || !supportsFormat(codec->sample_fmts, sampleFormat)) {
            throw CoreError(AVERROR(EINVAL), std::string("the encoder ") + codec->name +
                                                 " does not take the sample format " + requested);
        }
    } else {
        sampleFormat = closestSampleFormat(codec->sample_fmts, track.sampleFormat);
    }
    const auto rate = SceneNodes::propertyOr(node, SceneNodes::SampleRate, "");
    // An unsupported rate is moved to the nearest one instead of being refused: 44100 becomes
    // 48000 if the list offers 48000 and 24000. std::stoi throws both for text that is no number
    // and for a number too large for int, and both end in the same error.
    try {
        sampleRate =
            nearestRate(codec->supported_samplerates, rate.empty() ? track.sampleRate : std::stoi(rate));
    } catch (const std::exception&) {
        throw CoreError(AVERROR(EINVAL), "the audio encoder's \"sampleRate\" is not a number");
    }
    // Without a rate list, a requested zero or negative rate comes through nearestRate unchanged
    // and is stopped here.
    if (sampleRate < 1) {
        throw CoreError(AVERROR(EINVAL), "the audio encoder's \"sampleRate\" must be positive");
    }
    // Encoders want named channels: a track with only a channel count gets the usual layout for that count.
    FFmpeg::ChannelLayout wanted;
    if (track.layout.get()->order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(wanted.get(), track.channels());
    } else if (int result = wanted.copyFrom(*track.layout); result < 0) {
        throw CoreError(result, "out of memory");
    }
    const AVChannelLayout* chosen = chooseLayout(codec->ch_layouts, *wanted);
    if (!chosen) {
        throw CoreError(AVERROR(EINVAL), std::string("the encoder ") + codec->name + " cannot encode " +
                                             std::to_string(track.channels()) + " channels");
    }
    // chosen may point at wanted, which ends with this method, so the layout is copied into the
    // member.
    if (int result = layout.copyFrom(*chosen); result < 0) {
        throw CoreError(result, "out of memory");
    }
}

void AudioEncoder::prepareConversion() {
    // frameSize is only the starting capacity; the FIFO grows when a write needs more room.
    fifo.reset(av_audio_fifo_alloc(sampleFormat, layout.get()->nb_channels, frameSize));
    if (!fifo) {
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    // When format, rate and layout all match, resampler stays empty. encodeBlock and finish take
    // that as the sign to skip the conversion.
    if (sampleFormat == track.sampleFormat && sampleRate == track.sampleRate &&
        av_channel_layout_compare(layout.get(), track.layout.get()) == 0) {
        return;
    }
    SwrContext* context = nullptr;
    int result = swr_alloc_set_opts2(&context, layout.get(), sampleFormat, sampleRate, track.layout.get(),
                                     track.sampleFormat, track.sampleRate, 0, nullptr);
    // Ownership is taken before the result is checked, so the context is freed on the error path
    // as well.
    resampler.reset(context);
    if (result >= 0) {
        result = swr_init(resampler.get());
    }
    if (result < 0) {
        throw CoreError(result,
                        "cannot convert the audio track for the encoder: " + FFmpeg::errorText(result));
    }
}

// A count of zero or less is a normal case: convertAndQueue passes it once the output limit is
// reached.
void AudioEncoder::queue(const std::uint8_t* const* planes, int samples) {
    if (samples <= 0) {
        return;
    }
    const int result = av_audio_fifo_write(
        fifo.get(), reinterpret_cast<void**>(const_cast<std::uint8_t**>(planes)), samples);
    if (result < samples) {
        throw CoreError(result < 0 ? result : AVERROR(ENOMEM), "out of memory");
    }
}

void AudioEncoder::convertAndQueue(const std::uint8_t* const* planes, int samples) {
    // This is an upper bound that includes samples the resampler still holds from earlier calls,
    // so the real output may be shorter.
    const int needed = swr_get_out_samples(resampler.get(), samples);
    if (needed < 0) {
        throw CoreError(needed, "audio conversion failed: " + FFmpeg::errorText(needed));
    }
    if (needed == 0) {
        return;
    }
    // The output frame is kept between calls and replaced only when it is too small. If getting
    // its buffer fails it is dropped, so that no later call finds a frame with a size but no
    // memory.
    if (!conversion || conversion->nb_samples < needed) {
        conversion.reset(av_frame_alloc());
        if (!conversion) {
            throw CoreError(AVERROR(ENOMEM), "out of memory");
        }
        conversion->format = sampleFormat;
        conversion->sample_rate = sampleRate;
        conversion->nb_samples = needed;
        int result = av_channel_layout_copy(&conversion->ch_layout, layout.get());
        if (result >= 0) {
            result = av_frame_get_buffer(conversion.get(), 0);
        }
        if (result < 0) {
            conversion.reset();
            throw CoreError(result, "out of memory");
        }
    }
    const int got = swr_convert(resampler.get(), conversion->extended_data, needed,
                                const_cast<const std::uint8_t**>(planes), samples);
    if (got < 0) {
        throw CoreError(got, "audio conversion failed: " + FFmpeg::errorText(got));
    }
    // Cuts the output at the limit that finishResampling sets. With a limit of 48000, 47990
    // samples already kept and 32 received, only 10 are queued and the rest of the padding is
    // discarded.
    const int kept = int(std::min<std::int64_t>(got, resampledLimit - resampledSamples));
    queue(conversion->extended_data, kept);
    resampledSamples += std::max(kept, 0);
}

void AudioEncoder::convertSilence() {
    const std::int64_t delay = swr_get_delay(resampler.get(), track.sampleRate);
    if (delay < 0) {
        throw CoreError(int(delay), "audio conversion failed: " + FFmpeg::errorText(int(delay)));
    }
    // The delay is counted in samples at the track's rate; adding one makes sure that at least one
    // sample is fed. The cap leaves room for 64 bytes per sample within int, such as eight
    // channels of 8-byte values.
    const int samples = int(std::min<std::int64_t>(delay + 1, std::numeric_limits<int>::max() / 64));
    FFmpeg::Frame silence(av_frame_alloc());
    if (!silence) {
        throw CoreError(AVERROR(ENOMEM), "out of memory");
    }
    silence->format = track.sampleFormat;
    silence->sample_rate = track.sampleRate;
    silence->nb_samples = samples;
    int result = av_channel_layout_copy(&silence->ch_layout, track.layout.get());
    if (result >= 0) {
        result = av_frame_get_buffer(silence.get(), 0);
    }
    if (result < 0) {
        throw CoreError(result, "out of memory");
    }
    av_samples_set_silence(silence->extended_data, 0, samples, track.channels(), track.sampleFormat);
    convertAndQueue(silence->extended_data, samples);
}

// libswresample holds back input shorter than its filter even when flushed. Silence after the end pushes the
// last samples through; the output keeps as many samples as the input stands for, no more.
void AudioEncoder::finishResampling() {
    // The exact output length for the real input: 1000 samples at 44100 become 1088 at 48000,
    // rounded from 1088.4. The silence fed below is not added to inputSamples, so it cannot raise
    // this limit.
    resampledLimit = av_rescale_rnd(inputSamples, sampleRate, track.sampleRate, AV_ROUND_NEAR_INF);
    for (int round = 0; round < SilenceRounds && resampledSamples < resampledLimit; ++round) {
        convertSilence();
    }
    // Null input with zero samples flushes the resampler. Output beyond the limit is still cut
    // off.
    convertAndQueue(nullptr, 0);
}

void AudioEncoder::write(const QuorvexPro::Planes& planes, std::size_t bytesPerPlane) {
    const auto bytesPerSample = std::size_t(track.bytesPerPlaneSample());
    // With 4 bytes per plane sample, 4096 bytes are 1024 samples, while 1026 bytes leave a
    // remainder of 2 and are refused.
    if (bytesPerPlane % bytesPerSample != 0) {
        throw CoreError(AVERROR(EINVAL),
                        std::to_string(bytesPerPlane) + " bytes are not a whole number of samples");
    }
    // All planes are checked before anything is copied or posted, so a refused call leaves no
    // partial block behind.
    for (int i = 0; i < track.planes(); ++i) {
        if (!planes[std::size_t(i)]) {
            throw CoreError(AVERROR(EINVAL), "audio plane " + std::to_string(i) + " is missing");
        }
    }
    const int samples = int(bytesPerPlane / bytesPerSample);
    if (samples == 0) {
        return;
    }
    // The job runs after this call may have returned, when the caller can already be reusing its
    // buffers, so it needs its own copy. The shared pointer keeps the block alive until the job is
    // gone.
    auto block = std::make_shared<Block>();
    for (int i = 0; i < track.planes(); ++i) {
        const auto* plane = planes[std::size_t(i)];
        (*block)[std::size_t(i)].assign(plane, plane + bytesPerPlane);
    }
    worker.post([this, block, samples] { encodeBlock(*block, samples); });
}

void AudioEncoder::encodeBlock(const Block& block, int samples) {
    // Has to offer a slot for each plane of a Block. Planes the track does not use are empty and
    // stay null.
    const std::uint8_t* planes[8] = {};
    for (std::size_t i = 0; i < block.size(); ++i) {
        planes[i] = block[i].empty() ? nullptr : block[i].data();
    }
    if (resampler) {
        // Counts the track's samples before conversion; finishResampling derives the final output
        // length from this sum.
        inputSamples += samples;
        convertAndQueue(planes, samples);
    } else {
        queue(planes, samples);
    }
    encodeQueued(false);
}

void AudioEncoder::encodeFrame(int samples) {
    // The encoder may still hold a reference to the previous frame's buffer, so each frame gets a
    // new one instead of overwriting the old.
    av_frame_unref(frame.get());
    frame->format = sampleFormat;
    frame->sample_rate = sampleRate;
    frame->nb_samples = samples;
    int result = av_channel_layout_copy(&frame->ch_layout, layout.get());
    if (result >= 0) {
        result = av_frame_get_buffer(frame.get(), 0);
    }
    if (result < 0) {
        throw CoreError(result, "out of memory");
    }
    // Fewer samples than asked for are available only for a final frame that has to be full
    // length.
    const int available = std::min(samples, av_audio_fifo_size(fifo.get()));
    result = av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data), available);
    if (result < available) {
        throw CoreError(result < 0 ? result : AVERROR_BUG, "cannot read queued audio");
    }
    if (available < samples) {
        // The last frame of an encoder with a fixed frame size is padded with silence.
        av_samples_set_silence(frame->extended_data, available, samples - available,
                               layout.get()->nb_channels, sampleFormat);
    }
    // The time base is one tick per sample, so frames of 1024 samples lie 1024 ticks apart.
    // Padding counts as well.
    frame->pts = nextPts;
    nextPts += samples;
    encodeAndWrite(encoder.get(), frame.get(), muxer, stream, packet.get(), "audio");
}

void AudioEncoder::encodeQueued(bool final) {
    // With a frame size of 1024 and 2500 samples waiting, two frames go out and 452 samples stay
    // for the next block.
    while (av_audio_fifo_size(fifo.get()) >= frameSize) {
        encodeFrame(frameSize);
    }
    const int rest = av_audio_fifo_size(fifo.get());
    if (final && rest > 0) {
        // At the end those 452 samples form a short frame if the encoder accepts one; otherwise a
        // full frame of 1024 is sent with 572 samples of silence.
        const bool smallLast = variableFrames || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        encodeFrame(smallLast ? rest : frameSize);
    }
}

void AudioEncoder::finish() {
    // The order matters: the resampler's tail must reach the FIFO before the FIFO is emptied, and
    // the null frame comes last because it tells the encoder that no more input follows and makes
    // it give out its delayed packets.
    worker.post([this] {
        if (resampler) {
            finishResampling();
        }
        encodeQueued(true);
        encodeAndWrite(encoder.get(), nullptr, muxer, stream, packet.get(), "audio");
    });
    worker.drain();
}

} // namespace RefCore

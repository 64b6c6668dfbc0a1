/*
 * Hands samples in the track's format to the session's client, cutting any pending trim from the
 * front first, and derives the audio position from the same counters.
 */
#include "pipeline/AudioWriting.h"

#include <algorithm>

namespace Orvanta {
namespace {

constexpr std::size_t MaxPlanes = 8;

} // namespace

Status writeSamples(AudioOutput& output, const CoreSession& session, std::uint8_t* const* planes,
                    std::int64_t count) {
    // With 300 pending, 1000 arriving samples lose 300, while 200 are cut entirely and leave 100
    // pending.
    const std::int64_t skip = std::min(count, output.pendingTrim);
    output.pendingTrim -= skip;
    const std::int64_t rest = count - skip;
    if (rest <= 0) {
        return {};
    }
    const AVSampleFormat format = session.audioFormat.sampleFormat;
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = session.audioFormat.channels();
    // Packed data interleaves the channels, so 16-bit stereo advances 4 bytes per sample; planar
    // advances 2 in each plane.
    const std::size_t stride = std::size_t(bytes) * (planar ? 1 : std::size_t(channels));
    QuorvexPro::Planes pointers{};
    const std::size_t planeCount = std::min<std::size_t>(planar ? std::size_t(channels) : 1, MaxPlanes);
    for (std::size_t i = 0; i < planeCount; ++i) {
        pointers[i] = planes[i] + std::size_t(skip) * stride;
    }
    const int result = session.client->writeAudio(session.audioTrack, pointers, std::size_t(rest) * stride);
    if (result < 0) {
        return Status::failure(result, QStringLiteral("Encoding failed at audio sample %1 (error %2)")
                                           .arg(output.samplesWritten)
                                           .arg(coreResultText(result)));
    }
    // Cut samples are not counted, nor is a block whose write failed.
    output.samplesWritten += rest;
    return {};
}

void trimSamples(AudioOutput& output, std::int64_t count) {
    output.pendingTrim += count;
}

std::int64_t audioPosition(const AudioOutput& output, const AudioConverter& converter,
                           const AudioTrackFormat& track) {
    // A trim moves the position back at once: 1000 written with 300 pending gives 700, and cutting
    // those 300 restores 1000.
    std::int64_t position = output.samplesWritten - output.pendingTrim;
    if (converter.resampler) {
        // Passing the track's rate gives the delay in output samples, the unit of samplesWritten.
        position += swr_get_delay(converter.resampler.get(), track.sampleRate);
    }
    return position;
}

} // namespace Orvanta

#pragma once

#include "AmioInterface.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The audio the host hands over, described as the core's session record wants it.
struct HostAudioFormat {
    int sampleRate = 0;
    int channels = 0;
    std::string sampleFormatName; // FFmpeg's name: "flt", "s16", "s32", "fltp"
    std::string channelLayout;    // FFmpeg's description: "stereo", "5.1", "3 channels (FL+FR+BL)"
    int bytesPerSample = 0;
    bool planar = false;

    // Bytes of one sample frame in one buffer: all channels when interleaved, one when planar.
    std::size_t frameBytesPerBuffer() const { return std::size_t(bytesPerSample) * (planar ? 1 : channels); }
    int bufferCount() const { return planar ? channels : 1; }
    // Whether the host's buffer list and each of its bufferCount() buffers are given.
    bool holdsEveryBuffer(const void* const* buffers) const;

    // No value, with the reason in errorText, for a format this plug-in does not take.
    static std::optional<HostAudioFormat> fromHost(int sampleRate, int channels, std::uint32_t channelMask,
                                                   std::int32_t sampleFormat, std::string& errorText);
};

// FFmpeg's description of a layout given as WAVE speaker bits (0: the usual layout of the count); empty when
// the mask names other speakers or another count.
std::string channelLayoutDescription(int channels, std::uint32_t channelMask);

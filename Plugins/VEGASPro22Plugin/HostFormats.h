#pragma once

#include "HostInterfaces.h"

#include <optional>
#include <string>

namespace Vegas {

// The host's pixel and sample layouts in the core's terms (FFmpeg's format names).
struct PixelLayoutInfo {
    const char* format;
    int bytesPerPixel;
    bool bottomUp;
};
struct SampleLayoutInfo {
    const char* format;
    int bytesPerSample;
    bool planar;
};

std::optional<PixelLayoutInfo> pixelLayoutInfo(LONG layout);
std::optional<SampleLayoutInfo> sampleLayoutInfo(LONG layout);
// FFmpeg's name of the usual layout of a channel count ("stereo", "5.1", or "N channels").
std::string channelLayoutName(LONG channels);
// "progressive", "tff" or "bff"; nothing for an unknown order.
std::optional<std::string> fieldOrderName(LONG order);

} // namespace Vegas

/*
 * Translates the numbers by which the host names its pixel, sample and field layouts into FFmpeg's
 * names, together with the byte sizes and flags that the render needs to walk the host's buffers.
 * The lookups share no state. A layout or field order that is not listed gives an empty optional,
 * which leaves the refusal and its wording to the caller, while a channel count gives a name in
 * every case.
 */
#include "HostFormats.h"

namespace Vegas {

std::optional<PixelLayoutInfo> pixelLayoutInfo(LONG layout) {
    // The cast keeps unlisted numbers as they are, because the enum is based on LONG; they match
    // no case and reach the nullopt below the switch.
    switch (PixelLayout(layout)) {
    case PixelLayout::Bgra8BottomUp:
        return PixelLayoutInfo{"bgra", 4, true};
    case PixelLayout::Bgra8TopDown:
        return PixelLayoutInfo{"bgra", 4, false};
    case PixelLayout::Bgr8BottomUp:
        return PixelLayoutInfo{"bgr24", 3, true};
    case PixelLayout::Bgra16TopDown:
        return PixelLayoutInfo{"bgra64le", 8, false};
    }
    return std::nullopt;
}

std::optional<SampleLayoutInfo> sampleLayoutInfo(LONG layout) {
    switch (SampleLayout(layout)) {
    case SampleLayout::Float32Interleaved:
        return SampleLayoutInfo{"flt", 4, false};
    case SampleLayout::Int16Interleaved:
        return SampleLayoutInfo{"s16", 2, false};
    case SampleLayout::Int32Interleaved:
        return SampleLayoutInfo{"s32", 4, false};
    case SampleLayout::Float32Planar:
        return SampleLayoutInfo{"fltp", 4, true};
    }
    return std::nullopt;
}

std::string channelLayoutName(LONG channels) {
    switch (channels) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 6:
        return "5.1";
    case 8:
        return "7.1";
    default:
        return std::to_string(channels) + " channels";
    }
}

std::optional<std::string> fieldOrderName(LONG order) {
    switch (FieldOrder(order)) {
    case FieldOrder::Progressive:
        return "progressive";
    case FieldOrder::UpperFirst:
        return "tff";
    case FieldOrder::LowerFirst:
        return "bff";
    }
    return std::nullopt;
}

} // namespace Vegas

#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Bounds on what an input may ask of the pipeline, so that a small crafted or broken file cannot make an item
// run for hours, write gigabytes or allocate gigabytes. Each check fails when the input asks for more.
// Documented in docs/limits.md.
namespace RepairLimits {

inline constexpr int MaxFrameRate = 300;                        // frames per second
inline constexpr int MaxPictureSide = 16384;                    // pixels
inline constexpr std::int64_t MaxPicturePixels = 8192LL * 8192; // 64 megapixels
// What timing repair may add to one stream, beyond the input's own duration.
inline constexpr std::int64_t RepairMarginUs = 60LL * 1000000;
// Without a known duration.
inline constexpr std::int64_t UnknownDurationAllowanceUs = 3600LL * 1000000;

// Before frames are repeated to fill a hole or a late start.
Status checkRepeatedFrames(const TranscodeState& state, std::int64_t newRepeats);
// Before silence is written to fill a hole or a late start.
Status checkSilence(const TranscodeState& state, std::int64_t newSamples);
// The frame rate the session would open with.
Status checkFrameRate(AVRational rate);
// A picture size, from the container before a decoder is opened or from a decoder before it allocates.
Status checkPictureSize(int width, int height);

} // namespace RepairLimits
} // namespace Orvanta

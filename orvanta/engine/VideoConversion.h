#pragma once

#include "engine/TranscodeState.h"

namespace Orvanta {

// The filter chain that applies a stream's display matrix, or empty for none.
std::string rotationFilterFor(const AVStream* stream);

// Converts one decoded frame to the video track's format (size, pixel format, rotation) into output.
// The input frame stays the caller's.
Status convertVideo(TranscodeState& state, const AVFrame* frame, FFmpeg::Frame& output);

} // namespace Orvanta

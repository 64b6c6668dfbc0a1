#pragma once

#include "engine/TranscodeState.h"

namespace Orvanta {

// The filter chain that applies a stream's display matrix, or empty for none.
std::string rotationFilterFor(const AVStream* stream);

// Converts one decoded frame to the video track's format (size, pixel format, rotation) into output.
// The input frame stays the caller's. 0 or a negative FFmpeg code with the error text set.
int convertVideo(TranscodeState& state, const AVFrame* frame, FFmpeg::Frame& output);

} // namespace Orvanta

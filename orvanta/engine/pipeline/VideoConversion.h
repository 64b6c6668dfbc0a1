#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// The filter chain that applies a stream's display matrix, or empty for none.
std::string rotationFilterFor(const AVStream* stream);
// The clockwise turn, in whole degrees 0..359, that shows the stream upright; 0 without a display matrix.
int displayRotationDegrees(const AVStream* stream);

// Converts one decoded frame of the stream to the session's video track format (size, pixel format,
// rotation) into output, building the converter's graph when the input format changes. The input frame stays
// the caller's.
Status convertVideo(VideoConverter& converter, const CoreSession& session, const AVStream* stream,
                    const AVFrame* frame, FFmpeg::Frame& output);

} // namespace Orvanta

#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Opens the core session from the first video frame (or, without one, the decoders and the first queued
// audio frame), fixes the track formats and plays the pre-open audio queue.
Status openSession(TranscodeState& state, const AVFrame* videoFrame);
// The frame rate the container states for the video is beyond what Orvanta encodes, so that the frames'
// own timestamps must show the rate.
bool nominalRateBeyondLimit(const TranscodeState& state, const AVFrame* videoFrame);

} // namespace Orvanta

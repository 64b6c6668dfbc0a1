#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Opens the core session from the first video frame (or, without one, the decoders and the first early
// audio frame) and fixes the track formats and the timeline's start. The early audio stays queued: the
// driver places it (FrameEntry).
Status openSession(TranscodeState& state, const AVFrame* videoFrame);
// The frame rate the container states for the video is beyond what Orvanta encodes, so that the frames'
// own timestamps must show the rate.
bool nominalRateBeyondLimit(const TranscodeState& state, const AVFrame* videoFrame);

} // namespace Orvanta

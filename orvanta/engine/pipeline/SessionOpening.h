#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Where the timeline starts as the session opens: its origin in input time (none when the first frame has
// no timestamp) and the frame rate of the video track, or of the video that is not decoded.
struct TimelineStart {
    std::int64_t origin = AV_NOPTS_VALUE;
    AVRational frameRate{25, 1};
};

// Opens the core session from the first video frame (or, without one, the decoders and the first early
// audio frame) and fixes the track formats; gives the timeline's start, which the caller keeps. The early
// audio stays queued: the driver places it (FrameEntry).
Result<TimelineStart> openSession(CoreSession& session, const TranscodeState& state,
                                  const AVFrame* videoFrame);
// The frame rate the container states for the video is beyond what Orvanta encodes, so that the frames'
// own timestamps must show the rate.
bool nominalRateBeyondLimit(const TranscodeState& state, const AVFrame* videoFrame);

} // namespace Orvanta

#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Asks the audio timing to place the audio that waited for the video's jump (releaseHeldAudio): the video
// timing calls it after it wrote that jump's frame, and reads the audio's new reach at its next decision.
using HeldAudioRelease = std::function<Status()>;

// Places one video frame once the session is open at its constant-rate index (dropped, written, or written
// after repeats), with jumps absorbed into the video's shift. Changes only the video's placement and its
// converter; the rest of the state (the timeline, the audio's reach and jumps) is read as it stands at each
// decision.
Status placeVideoFrame(VideoPlacement& video, VideoConverter& converter, const TranscodeState& state,
                       const AVFrame* frame, const HeldAudioRelease& releaseAudio);
// At the end of the video: a suspect frame that nothing followed is placed where its timestamp says.
Status finishVideo(VideoPlacement& video, VideoConverter& converter, const TranscodeState& state,
                   const HeldAudioRelease& releaseAudio);
// Where the timeline's origin lies when this frame, which has a timestamp, is the first to anchor it.
std::int64_t videoOriginAt(const TranscodeState& state, const AVFrame* frame);

} // namespace Orvanta

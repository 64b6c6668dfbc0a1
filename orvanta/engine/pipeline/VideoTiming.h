#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// The pipeline's entry for every decoded video frame: the first one opens the session, and each is placed at
// its constant-rate index (dropped, written, or written after repeats), with jumps absorbed into the video
// shift.
Status acceptVideoFrame(TranscodeState& state, const AVFrame* frame);
// At the end of the video: a suspect frame that nothing followed is placed where its timestamp says.
Status finishVideo(TranscodeState& state);

} // namespace Orvanta

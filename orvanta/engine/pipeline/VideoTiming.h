#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Places one video frame once the session is open at its constant-rate index (dropped, written, or written
// after repeats), with jumps absorbed into the video shift.
Status placeVideoFrame(TranscodeState& state, const AVFrame* frame);
// At the end of the video: a suspect frame that nothing followed is placed where its timestamp says.
Status finishVideo(TranscodeState& state);

} // namespace Orvanta

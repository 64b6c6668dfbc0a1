#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// The driver's step between decoding and timing: it holds the first frames until the session can open (the
// audio until a video frame comes, the first video frame while its rate is unknown), opens the session,
// replays the early audio, and then hands every frame to its stream's timing. So the units after it only
// ever see an open session.
Status enterVideoFrame(TranscodeState& state, const AVFrame* frame);
// Before the session opens, audio waits in the early queue; it opens the session from the audio alone when
// there is no video, or when the video is long in coming.
Status enterAudioFrame(TranscodeState& state, const AVFrame* frame);
// At the end of the video: a frame held for its rate is placed (a single frame shows no rate), then the
// video timing finishes.
Status endVideo(TranscodeState& state);

} // namespace Orvanta

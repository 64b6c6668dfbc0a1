#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Places one audio frame once the session is open: written after any correction, or held.
Status placeAudioFrame(TranscodeState& state, const AVFrame* frame);
// The video asks for this after it wrote the frame of a jump that the held audio waits for: every held frame
// goes through placement again, oldest first.
Status releaseHeldAudio(TranscodeState& state);
// At the end of input: what is still held is placed, and the resampler gives what it holds.
Status finishAudio(TranscodeState& state);

// Where the audio stands, as the video's jump handling sees it: its position (none before the first frame
// was placed, or without an audio track) and whether frames wait for the video.
struct AudioReach {
    std::int64_t positionUs = AV_NOPTS_VALUE;
    bool holding = false;
};
AudioReach audioReach(const TranscodeState& state);

} // namespace Orvanta

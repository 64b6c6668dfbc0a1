#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Places one audio frame once the session is open: written after any correction, or held. Changes only the
// audio's placement and the converter and writer it hands samples to; the rest of the state (the timeline,
// the video's position and jumps) is read as it stands at each decision.
Status placeAudioFrame(AudioPlacement& audio, AudioConverter& converter, AudioOutput& output,
                       const TranscodeState& state, const AVFrame* frame);
// The video asks for this after it wrote the frame of a jump that the held audio waits for: every held frame
// goes through placement again, oldest first.
Status releaseHeldAudio(AudioPlacement& audio, AudioConverter& converter, AudioOutput& output,
                        const TranscodeState& state);
// At the end of input: what is still held is placed, and the resampler gives what it holds.
Status finishAudio(AudioPlacement& audio, AudioConverter& converter, AudioOutput& output,
                   const TranscodeState& state);
// Where the timeline's origin lies when this frame, which has a timestamp, is the first to anchor it.
std::int64_t audioOriginAt(const TranscodeState& state, const AVFrame* frame);

// Where the audio stands, as the video's jump handling sees it: its position (none before the first frame
// was placed, or without an audio track) and whether frames wait for the video.
struct AudioReach {
    std::int64_t positionUs = AV_NOPTS_VALUE;
    bool holding = false;
};
AudioReach audioReach(const TranscodeState& state);

} // namespace Orvanta

#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// The pipeline's entry for every decoded audio frame: before the session opens it waits in the pre-open
// queue (which opens the session from the audio alone when there is no video, or when the video is long in
// coming); after, it is placed on the timeline.
Status acceptAudioFrame(TranscodeState& state, const AVFrame* frame);
// Places one audio frame once the session is open: written after any correction, or held.
Status placeAudioFrame(TranscodeState& state, const AVFrame* frame);
// The video asks for this after it wrote the frame of a jump that the held audio waits for: every held frame
// goes through placement again, oldest first.
Status releaseHeldAudio(TranscodeState& state);
// At the end of input: what is still held is placed, and the resampler gives what it holds.
Status finishAudio(TranscodeState& state);
// The only place where samples reach the core; applies the pending trim first.
Status writeSamples(AudioPlacement& placement, const AudioConverter& converter, const CoreSession& session,
                    std::uint8_t* const* planes, std::int64_t count);
// The audio position in samples: written, less the trim still pending, plus what the resampler holds.
std::int64_t audioPosition(const AudioPlacement& placement, const AudioConverter& converter);

// Audio that follows the first frame within this of where it should be is no jump.
inline constexpr std::int64_t AudioJumpTolerance = 100000; // 0.1 s

} // namespace Orvanta

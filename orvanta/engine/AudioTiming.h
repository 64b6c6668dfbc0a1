#pragma once

#include "engine/TranscodeState.h"

namespace Orvanta {

// The audio entry for every decoded audio frame once the session is open.
int placeAudioFrame(TranscodeState& state, const AVFrame* frame);
// The timing step: 0 write the frame (after any correction), 1 hold it, negative an error.
int alignAudioFrame(TranscodeState& state, const AVFrame* frame);
// Plays every held frame through the audio entry again, oldest first.
int flushHoldQueue(TranscodeState& state);
// The only place where samples reach the core; applies the pending trim first.
int writeSamples(TranscodeState& state, std::uint8_t* const* planes, std::int64_t count);
int writeSilence(TranscodeState& state, std::int64_t count);

} // namespace Orvanta

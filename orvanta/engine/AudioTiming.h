#pragma once

#include "engine/TranscodeState.h"

namespace Orvanta {

// The audio entry for every decoded audio frame once the session is open.
Status placeAudioFrame(TranscodeState& state, const AVFrame* frame);
// What the timing step makes of a frame: write it (after any correction), or hold it.
enum class AudioAlignment { Write, Hold };
Result<AudioAlignment> alignAudioFrame(TranscodeState& state, const AVFrame* frame);
// Plays every held frame through the audio entry again, oldest first.
Status flushHoldQueue(TranscodeState& state);
// The only place where samples reach the core; applies the pending trim first.
Status writeSamples(TranscodeState& state, std::uint8_t* const* planes, std::int64_t count);
Status writeSilence(TranscodeState& state, std::int64_t count);

} // namespace Orvanta

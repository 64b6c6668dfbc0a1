#pragma once

#include "engine/TranscodeState.h"

namespace Orvanta {

// Brings one accepted audio frame into the audio track's format and hands it to the sample writer.
int convertAudio(TranscodeState& state, const AVFrame* frame);
// Runs the active resampler on input (none and 0 to flush it) and writes what comes out.
int resampleAndWrite(TranscodeState& state, const std::uint8_t** input, int count);
// Flushes and frees the active resampler; 0 when there is none.
int drainResampler(TranscodeState& state);

} // namespace Orvanta

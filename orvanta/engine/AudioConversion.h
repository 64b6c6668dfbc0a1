#pragma once

#include "engine/TranscodeState.h"

namespace Orvanta {

// Brings one accepted audio frame into the audio track's format and hands it to the sample writer.
Status convertAudio(TranscodeState& state, const AVFrame* frame);
// Runs the active resampler on input (none and 0 to flush it) and writes what comes out.
Status resampleAndWrite(TranscodeState& state, const std::uint8_t** input, int count);
// Flushes and frees the active resampler, if there is one.
Status drainResampler(TranscodeState& state);

} // namespace Orvanta

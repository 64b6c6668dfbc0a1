#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Brings one accepted audio frame into the audio track's format and hands it to the sample writer.
Status convertAudio(AudioConverter& converter, AudioPlacement& placement, const CoreSession& session,
                    const AVFrame* frame);
// Flushes and frees the active resampler, if there is one, writing what it still held.
Status drainResampler(AudioConverter& converter, AudioPlacement& placement, const CoreSession& session);

} // namespace Orvanta

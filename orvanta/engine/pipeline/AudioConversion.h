#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Brings one accepted audio frame into the session's audio track format and hands it to the sample writer
// (AudioWriting).
Status convertAudio(AudioConverter& converter, AudioOutput& output, const CoreSession& session,
                    const AVFrame* frame);
// Flushes and frees the active resampler, if there is one, writing what it still held.
Status drainResampler(AudioConverter& converter, AudioOutput& output, const CoreSession& session);

} // namespace Orvanta

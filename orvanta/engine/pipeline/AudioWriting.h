#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// The only place where samples reach the core; applies the pending trim first.
Status writeSamples(AudioOutput& output, const AudioConverter& converter, const CoreSession& session,
                    std::uint8_t* const* planes, std::int64_t count);
// The next count samples given to the writer are cut, not written.
void trimSamples(AudioOutput& output, std::int64_t count);
// The audio position in samples: written, less the trim still pending, plus what the resampler holds.
std::int64_t audioPosition(const AudioOutput& output, const AudioConverter& converter);

} // namespace Orvanta

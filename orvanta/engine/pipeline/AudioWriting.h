#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// The only place where samples reach the core; applies the pending trim first.
// The planes are in the session's audio track format.
Status writeSamples(AudioOutput& output, const CoreSession& session, std::uint8_t* const* planes,
                    std::int64_t count);
// The next count samples given to the writer are cut, not written.
void trimSamples(AudioOutput& output, std::int64_t count);
// The audio position in samples: written, less the trim still pending, plus what the resampler holds.
std::int64_t audioPosition(const AudioOutput& output, const AudioConverter& converter,
                           const AudioTrackFormat& track);

} // namespace Orvanta

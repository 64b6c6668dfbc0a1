#pragma once

#include "pipeline/TranscodeState.h"

namespace Orvanta {

// Tells the driver how far the item is: the media time the tracks reached, as throughput after every frame
// and as a percent of the input's duration when that changes (lastPercent is the one it told last).
void reportProgress(int& lastPercent, const TranscodeState& state);

} // namespace Orvanta

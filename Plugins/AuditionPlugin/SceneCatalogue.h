#pragma once

#include "QuorvexPro/IClient.h"

#include <memory>
#include <string>

// The core's scenes as the plug-in sees them: only scenes that carry audio and no video are offered.
namespace SceneCatalogue {

// No video encoder node, and at least one output that takes an audio encoder.
bool carriesAudioOnly(const QuorvexPro::SceneInfo& scene);

// The core's scenes; false (the list left as it was) when the core has no store or cannot read it.
bool loadScenes(QuorvexPro::IClient& client, QuorvexPro::SceneList& scenes);

// The audio-only scenes of the list, in the core's order.
QuorvexPro::SceneList audioOnlyScenes(const QuorvexPro::SceneList& scenes);

std::shared_ptr<QuorvexPro::SceneInfo> findByName(const QuorvexPro::SceneList& scenes,
                                                  const std::string& name);

// The extension of the scene's first output, without the dot; empty when it has none.
std::string firstOutputExtension(const QuorvexPro::SceneInfo& scene);

} // namespace SceneCatalogue

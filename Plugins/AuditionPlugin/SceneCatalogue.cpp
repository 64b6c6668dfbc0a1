/*
 * Reads the core's scene list through a client and answers questions about it: which scenes are
 * audio-only, which one has a given name and what extension it writes. Apart from loadScenes, the
 * functions work on scenes already in memory and skip null entries in a list.
 */
#include "SceneCatalogue.h"

#include "scene/SceneNodes.h"

#include <algorithm>

namespace SceneCatalogue {

bool carriesAudioOnly(const QuorvexPro::SceneInfo& scene) {
    // One video encoder node rules the scene out, whatever its outputs take.
    if (!SceneNodes::nodesOfType(scene, SceneNodes::VideoEncoder).empty()) {
        return false;
    }
    const auto outputs = SceneNodes::nodesOfType(scene, SceneNodes::Output);
    return std::any_of(outputs.begin(), outputs.end(), [](const QuorvexPro::NodeInfo* output) {
        return !SceneNodes::propertyOr(*output, SceneNodes::Audio, "").empty();
    });
}

bool loadScenes(QuorvexPro::IClient& client, QuorvexPro::SceneList& scenes) {
    const auto store = client.sceneStore();
    if (!store) {
        return false;
    }
    // Read into a local list, so that a failure halfway cannot disturb the caller's scenes.
    QuorvexPro::SceneList loaded;
    if (store->loadScenes(loaded) != 0) {
        return false;
    }
    std::erase(loaded, nullptr);
    scenes = std::move(loaded);
    return true;
}

QuorvexPro::SceneList audioOnlyScenes(const QuorvexPro::SceneList& scenes) {
    QuorvexPro::SceneList offered;
    std::copy_if(scenes.begin(), scenes.end(), std::back_inserter(offered),
                 [](const auto& scene) { return scene && carriesAudioOnly(*scene); });
    return offered;
}

// The first match wins when two scenes share a name; null means no match.
std::shared_ptr<QuorvexPro::SceneInfo> findByName(const QuorvexPro::SceneList& scenes,
                                                  const std::string& name) {
    const auto it = std::find_if(scenes.begin(), scenes.end(),
                                 [&](const auto& scene) { return scene && scene->name == name; });
    return it == scenes.end() ? nullptr : *it;
}

std::string firstOutputExtension(const QuorvexPro::SceneInfo& scene) {
    const auto outputs = SceneNodes::nodesOfType(scene, SceneNodes::Output);
    return outputs.empty() ? std::string() : SceneNodes::outputExtension(*outputs.front());
}

} // namespace SceneCatalogue

#include "RefSceneStore.h"

#include "scene/SceneFile.h"

namespace RefCore {
namespace {
constexpr int LoadFailed = -1;
}

int RefSceneStore::loadScenes(QuorvexPro::SceneList& scenes) {
    // Until the user has scenes of their own, the shipped ones are offered.
    auto parsed = SceneFile::read(SceneFile::readablePath());
    if (!parsed.error.empty()) {
        log->error("Cannot load the scenes: " + parsed.error);
        return LoadFailed;
    }
    scenes = std::move(parsed.scenes);
    return 0;
}

} // namespace RefCore

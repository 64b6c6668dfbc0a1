#include "RefSceneStore.h"

#include "SceneFile.h"

namespace {
constexpr int LoadFailed = -1;
}

int RefSceneStore::loadScenes(QuorvexPro::SceneList& scenes) {
    auto parsed = SceneFile::read(SceneFile::defaultPath());
    if (!parsed.error.empty()) {
        log->error("Cannot load the scenes: " + parsed.error);
        return LoadFailed;
    }
    scenes = std::move(parsed.scenes);
    return 0;
}

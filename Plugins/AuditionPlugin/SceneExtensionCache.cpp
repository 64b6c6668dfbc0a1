#include "SceneExtensionCache.h"

#include "SceneCatalogue.h"

std::string SceneExtensionCache::extension(const std::string& sceneName, const SceneReader& read) {
    const std::lock_guard lock(mutex);
    if (const auto it = extensions.find(sceneName); it != extensions.end()) {
        return it->second;
    }
    if (const auto scenes = read()) {
        store(*scenes);
    }
    return extensions.try_emplace(sceneName).first->second;
}

void SceneExtensionCache::update(const QuorvexPro::SceneList& scenes) {
    const std::lock_guard lock(mutex);
    store(scenes);
}

void SceneExtensionCache::clear() {
    const std::lock_guard lock(mutex);
    extensions.clear();
}

void SceneExtensionCache::store(const QuorvexPro::SceneList& scenes) {
    for (auto& [name, extension] : extensions) {
        extension.clear();
    }
    // Backwards, so that the first of two scenes with one name wins, as an export finds it. A scene that is
    // not offered is kept too: asking for it again needs no reading.
    for (auto it = scenes.rbegin(); it != scenes.rend(); ++it) {
        if (*it) {
            extensions[(*it)->name] =
                SceneCatalogue::carriesAudioOnly(**it) ? SceneCatalogue::firstOutputExtension(**it) : "";
        }
    }
}

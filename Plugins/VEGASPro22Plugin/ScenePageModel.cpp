/*
 * Holds the scene names and the choice behind the property page. The choice is kept by name and
 * its index looked up on demand, so it survives a reload that reorders the list or drops the
 * scene.
 */
#include "ScenePageModel.h"

#include <algorithm>

namespace Vegas {

ScenePageModel::ScenePageModel(SceneLoader loader, DesignerLauncher& launcher, std::string chosenScene)
    : loader(std::move(loader))
    , launcher(launcher)
    , chosen(std::move(chosenScene)) {
    reload();
}

void ScenePageModel::reload() {
    const auto scenes = loader();
    if (!scenes) {
        return;
    }
    names.clear();
    for (const auto& scene : *scenes) {
        if (scene) {
            names.push_back(scene->name);
        }
    }
    // Only an empty choice falls back to the first scene; a name gone from the list stays, so that
    // missingNote can show it.
    if (chosen.empty() && !names.empty()) {
        chosen = names.front();
    }
}

int ScenePageModel::chosenIndex() const {
    const auto it = std::find(names.begin(), names.end(), chosen);
    return it == names.end() ? -1 : int(it - names.begin());
}

std::string ScenePageModel::missingNote() const {
    return chosen.empty() || chosenIndex() >= 0 ? std::string() : chosen + " (missing)";
}

void ScenePageModel::choose(int index) {
    // An index outside the list, such as -1, leaves the choice as it was.
    if (index >= 0 && index < int(names.size())) {
        chosen = names[std::size_t(index)];
    }
}

bool ScenePageModel::newScene(std::function<void()> designerExited) {
    return launcher.start({}, std::move(designerExited));
}

bool ScenePageModel::editScene(std::function<void()> designerExited) {
    if (!canEdit()) {
        return false;
    }
    return launcher.start({"--", chosen}, std::move(designerExited));
}

} // namespace Vegas

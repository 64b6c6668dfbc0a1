/*
 * Keeps the state behind the settings dialog: the storable audio-only scene names, the index of
 * the chosen one and the prompt. load must succeed first, as it starts the client that reload
 * reads through. After that, select changes the choice, each Designer run reloads the list, and
 * settingsText encodes the chosen name.
 */
#include "SettingsDialogModel.h"

#include "SceneCatalogue.h"
#include "SettingsText.h"

#include <algorithm>

namespace {

constexpr const char* ChooseScene = "Choose the scene that Quorvex Pro exports with.";

} // namespace

SettingsDialogModel::SettingsDialogModel(ClientStarter startClient, DesignerRunner runDesigner,
                                         Platform::MessagePresenter& presenter)
    : startClient(std::move(startClient))
    , designer(std::move(runDesigner))
    , presenter(presenter) {}

bool SettingsDialogModel::load(std::string_view storedSettings) {
    client = startClient(startError);
    if (!client) {
        presenter.show({Title, startError, Platform::MessageIcon::Error});
        return false;
    }
    reload();
    const auto stored = SettingsText::decode(storedSettings);
    // Text that does not decode is treated like a name that is not found, but gets the plain
    // prompt, as there is no name to quote.
    const auto it = stored ? std::find(names.begin(), names.end(), *stored) : names.end();
    if (it != names.end()) {
        selected = int(it - names.begin());
        promptText.clear();
    } else {
        selected = -1;
        promptText = stored ? "The scene \"" + *stored + "\" is not available. " + ChooseScene : ChooseScene;
    }
    return true;
}

void SettingsDialogModel::reload() {
    // A store that cannot be read leaves the list as it was.
    if (!SceneCatalogue::loadScenes(*client, scenes)) {
        return;
    }
    scenesRead = true;
    // The choice is remembered by name because indices shift: with A and C listed and C chosen, a
    // new B moves the choice from 1 to 2.
    const std::string chosen = selected >= 0 ? names[std::size_t(selected)] : std::string();
    names.clear();
    for (const auto& scene : SceneCatalogue::audioOnlyScenes(scenes)) {
        // Names that cannot be encoded are not listed, so a choice can be turned into settings
        // text.
        if (SettingsText::isStorableName(scene->name)) {
            names.push_back(scene->name);
        }
    }
    const auto it = std::find(names.begin(), names.end(), chosen);
    selected = chosen.empty() || it == names.end() ? -1 : int(it - names.begin());
    // Without an earlier choice the prompt stays as it was.
    if (!chosen.empty() && selected < 0) {
        promptText = "The scene \"" + chosen + "\" is not available. " + ChooseScene;
    }
}

void SettingsDialogModel::select(int index) {
    if (index >= 0 && index < int(names.size())) {
        selected = index;
        promptText.clear();
    } else {
        selected = -1;
        promptText = ChooseScene;
    }
}

std::optional<std::string> SettingsDialogModel::settingsText() const {
    if (selected < 0) {
        return std::nullopt;
    }
    return SettingsText::encode(names[std::size_t(selected)]);
}

void SettingsDialogModel::newScene() {
    runDesigner({});
}

void SettingsDialogModel::editScene() {
    if (selected >= 0) {
        // By command-line convention "--" ends the options, so a scene name that starts with a
        // dash is not read as one.
        runDesigner({"--", names[std::size_t(selected)]});
    }
}

void SettingsDialogModel::runDesigner(const std::vector<std::string>& arguments) {
    std::string error;
    if (!designer(arguments, error)) {
        presenter.show({Title, error, Platform::MessageIcon::Error});
    }
    // The list is read again even after a reported error; without a client there is nothing to
    // read through.
    if (client) {
        reload();
    }
}

#pragma once

#include "DesignerLauncher.h"
#include "QuorvexPro/SceneInfo.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Vegas {

// What the property page shows and does, without a window: the scene list, the chosen scene (also one that is
// gone from the core), and the Designer's "New scene..." and "Edit scene...".
class ScenePageModel {
public:
    using SceneLoader = std::function<std::optional<QuorvexPro::SceneList>()>;

    ScenePageModel(SceneLoader loader, DesignerLauncher& launcher, std::string chosenScene);

    // Reads the scenes again; the choice stays by name. A failed read keeps the list it had.
    void reload();
    const std::vector<std::string>& sceneNames() const { return names; }
    // The chosen scene's index in the list, -1 when it is not in it.
    int chosenIndex() const;
    const std::string& chosenScene() const { return chosen; }
    // The chosen scene's name followed by " (missing)" when the core no longer has it; empty otherwise.
    std::string missingNote() const;
    void choose(int index);
    bool canEdit() const { return chosenIndex() >= 0; }

    // Both start the Designer; designerExited runs (on another thread) when it has exited, and the view then
    // calls reload on its own thread. False when the Designer could not be started.
    bool newScene(std::function<void()> designerExited);
    bool editScene(std::function<void()> designerExited);

private:
    SceneLoader loader;
    DesignerLauncher& launcher;
    std::string chosen;
    std::vector<std::string> names;
};

} // namespace Vegas

#pragma once

#include "QuorvexPro/IClient.h"
#include "platform/MessagePresenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the settings dialog shows and does, without any window: the audio-only scenes, the chosen one, the
// prompt when the stored settings name no usable scene, and the Designer's "New scene..." and "Edit
// scene...".
class SettingsDialogModel {
public:
    using ClientStarter = std::function<std::shared_ptr<QuorvexPro::IClient>(std::string& errorText)>;
    using DesignerRunner =
        std::function<bool(const std::vector<std::string>& arguments, std::string& errorText)>;

    static constexpr const char* Title = "Quorvex Pro";

    SettingsDialogModel(ClientStarter startClient, DesignerRunner runDesigner,
                        Platform::MessagePresenter& presenter);

    // Starts a core client and reads the scenes; false when the core did not start (its text was shown, and
    // is kept in errorText).
    bool load(std::string_view storedSettings);

    const std::vector<std::string>& sceneNames() const { return names; }
    int selectedIndex() const { return selected; }
    void select(int index);
    bool canAccept() const { return selected >= 0; }
    // Asks for a choice when the stored settings were refused or name a scene that is not offered.
    const std::string& prompt() const { return promptText; }
    const std::string& errorText() const { return startError; }
    // The core's scenes as last read; null while they could not be read.
    const QuorvexPro::SceneList* readScenes() const { return scenesRead ? &scenes : nullptr; }
    // The settings text of the chosen scene; no value without a choice.
    std::optional<std::string> settingsText() const;

    // Start the Designer and read the list again when it exits; the choice stays when its scene does.
    void newScene();
    void editScene();

private:
    void reload();
    void runDesigner(const std::vector<std::string>& arguments);

    ClientStarter startClient;
    DesignerRunner designer;
    Platform::MessagePresenter& presenter;
    std::shared_ptr<QuorvexPro::IClient> client;
    QuorvexPro::SceneList scenes;
    bool scenesRead = false;
    std::vector<std::string> names;
    int selected = -1;
    std::string promptText;
    std::string startError;
};

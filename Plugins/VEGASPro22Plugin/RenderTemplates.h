#pragma once

#include "HostInterfaces.h"
#include "QuorvexPro/SceneInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vegas {

// One render template: a scene of the core, as the host lists it.
struct RenderTemplate {
    GUID id{};
    std::shared_ptr<QuorvexPro::SceneInfo> scene;
    bool video = false;
    bool audio = false;
    std::string extension; // of the scene's first output, without the dot
};

// Derived from the scene name alone, so that the same scene keeps its identifier across sessions and
// machines.
GUID templateIdentifier(const std::string& sceneName);
RenderTemplate makeTemplate(std::shared_ptr<QuorvexPro::SceneInfo> scene);
std::vector<RenderTemplate> makeTemplates(const QuorvexPro::SceneList& scenes);
// The template whose scene is named sceneName (exact, case-sensitive), or -1.
int findTemplate(const std::vector<RenderTemplate>& templates, const std::string& sceneName);

// What the host keeps in a project: the scene name behind a version prefix.
std::string templateData(const std::string& sceneName);
// The scene name of template data, or nothing when the data is not ours or of an unknown version.
std::optional<std::string> sceneNameOfTemplateData(std::string_view data);

// The core's scenes through the shared client (under sceneMutex, beside a running render); nothing when the
// core gives none.
std::optional<QuorvexPro::SceneList> loadCoreScenes();

} // namespace Vegas

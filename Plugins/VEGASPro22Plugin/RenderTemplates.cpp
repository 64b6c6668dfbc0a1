/*
 * Turns the core's scenes into the render templates the host lists, and maps a scene's name to a
 * GUID and to the text a project stores. loadCoreScenes reads the scene list through the shared
 * client, and makeTemplates turns it into templates. Identifier and project text depend on the
 * name alone, so a renamed scene gets a new identifier and old project text no longer leads to it.
 */
#include "RenderTemplates.h"

#include "PluginCore.h"
#include "scene/SceneNodes.h"

namespace Vegas {
namespace {

constexpr std::string_view TemplateDataPrefix = "QuorvexPro.VEGAS;v=1;scene=";

// FNV-1a continued from the given hash, so one call can seed the next; the product wraps modulo
// 2^64. The cast keeps bytes from 0x80 up from being sign-extended into the upper bits.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash) {
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

GUID templateIdentifier(const std::string& sceneName) {
    // Two differently seeded 64-bit hashes of the name, marked as a vendor-defined (version 8) UUID.
    const std::uint64_t high = fnv1a(sceneName, fnv1a("QuorvexPro.VEGAS.template", 0xcbf29ce484222325ULL));
    const std::uint64_t low = fnv1a(sceneName, 0x84222325cbf29ce4ULL);
    GUID id{};
    id.Data1 = std::uint32_t(high >> 32);
    id.Data2 = std::uint16_t(high >> 16);
    // The top four bits give way to the version: low bits 0xABCD become 0x8BCD.
    id.Data3 = std::uint16_t((high & 0x0FFF) | 0x8000);
    for (int i = 0; i < 8; ++i) {
        // Most significant byte first: i = 0 shifts by 56, i = 7 by 0.
        id.Data4[i] = static_cast<unsigned char>(low >> (56 - 8 * i));
    }
    // The variant takes the top two bits: 0xFF becomes 0xBF.
    id.Data4[0] = static_cast<unsigned char>((id.Data4[0] & 0x3F) | 0x80);
    return id;
}

RenderTemplate makeTemplate(std::shared_ptr<QuorvexPro::SceneInfo> scene) {
    RenderTemplate result;
    result.id = templateIdentifier(scene->name);
    const auto outputs = SceneNodes::nodesOfType(*scene, SceneNodes::Output);
    for (const auto* output : outputs) {
        // One output with a non-empty property is enough to set the flag for the whole scene;
        // without outputs both stay false.
        result.video = result.video || !SceneNodes::propertyOr(*output, SceneNodes::Video, "").empty();
        result.audio = result.audio || !SceneNodes::propertyOr(*output, SceneNodes::Audio, "").empty();
    }
    if (!outputs.empty()) {
        result.extension = SceneNodes::outputExtension(*outputs.front());
    }
    result.scene = std::move(scene);
    return result;
}

std::vector<RenderTemplate> makeTemplates(const QuorvexPro::SceneList& scenes) {
    std::vector<RenderTemplate> templates;
    for (const auto& scene : scenes) {
        // Null entries are skipped, so a template's index can differ from its scene's index in the
        // list.
        if (scene) {
            templates.push_back(makeTemplate(scene));
        }
    }
    return templates;
}

int findTemplate(const std::vector<RenderTemplate>& templates, const std::string& sceneName) {
    for (std::size_t i = 0; i < templates.size(); ++i) {
        if (templates[i].scene->name == sceneName) {
            return int(i);
        }
    }
    return -1;
}

std::string templateData(const std::string& sceneName) {
    return std::string(TemplateDataPrefix) + sceneName;
}

std::optional<std::string> sceneNameOfTemplateData(std::string_view data) {
    // On data shorter than the prefix, substr returns what there is, which compares unequal. Data
    // that is just the prefix gives an empty name, not nullopt.
    if (data.substr(0, TemplateDataPrefix.size()) != TemplateDataPrefix) {
        return std::nullopt;
    }
    return std::string(data.substr(TemplateDataPrefix.size()));
}

std::optional<QuorvexPro::SceneList> loadCoreScenes() {
    const auto client = sharedClient();
    if (!client) {
        return std::nullopt;
    }
    const std::lock_guard lock(sceneMutex());
    const auto store = client->sceneStore();
    if (!store) {
        return std::nullopt;
    }
    QuorvexPro::SceneList scenes;
    if (store->loadScenes(scenes) != 0) {
        return std::nullopt;
    }
    return scenes;
}

} // namespace Vegas

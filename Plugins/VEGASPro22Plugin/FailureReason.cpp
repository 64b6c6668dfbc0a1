#include "FailureReason.h"

#include "HostText.h"
#include "scene/OutputTemplate.h"
#include "scene/SceneNodes.h"

#include <cerrno>
#include <system_error>
#include <vector>

namespace Vegas {
namespace {

// errno values as FFmpeg negates them; its own codes are four-letter tags far below.
constexpr int LastErrno = 4095;

// The files the scene's outputs write for target, as the core resolves them; scripted names are the core's.
std::vector<std::filesystem::path> plannedOutputs(const QuorvexPro::SceneInfo& scene,
                                                  const std::filesystem::path& target) {
    std::vector<std::filesystem::path> files;
    for (const auto* output : SceneNodes::nodesOfType(scene, SceneNodes::Output)) {
        if (SceneNodes::isScriptedOutput(*output)) {
            continue;
        }
        const auto fileNameTemplate =
            SceneNodes::propertyOr(*output, SceneNodes::FileName, SceneNodes::DefaultFileNameTemplate);
        if (const auto file = SceneNodes::resolveOutputTemplate(fileNameTemplate, target)) {
            files.push_back(*file);
        }
    }
    return files;
}

bool somethingAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string quoted(const std::filesystem::path& path) {
    // Appended, not "\"" + text: GCC 12 at -O3 warns falsely (-Wrestrict) about the prepend.
    std::string text(1, '"');
    text += pathText(path);
    text += '"';
    return text;
}

} // namespace

std::string failureReason(int error, const std::filesystem::path& target,
                          const QuorvexPro::SceneInfo& scene) {
    if (error >= 0 || error < -LastErrno) {
        return {};
    }
    const std::string text = std::generic_category().message(-error);
    if (-error == EEXIST) {
        for (const auto& file : plannedOutputs(scene, target)) {
            if (somethingAt(file)) {
                return quoted(file) + " exists already";
            }
        }
    }
    const auto folder = target.parent_path();
    if (-error == ENOENT && !folder.empty() && !somethingAt(folder)) {
        return "the folder " + quoted(folder) + " does not exist (" + text + ")";
    }
    return text;
}

} // namespace Vegas

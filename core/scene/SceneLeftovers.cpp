/*
 * Works out which folders a scene's outputs would write to for one output file, then clears the
 * leftovers in each. Templates are resolved to paths without opening a session, and the folders
 * are gathered in a set, so a folder shared by two outputs is cleared once. Clearing starts only
 * when the whole set is known.
 */
#include "scene/SceneLeftovers.h"

#include "scene/LeftoverClearing.h"
#include "scene/OutputTemplate.h"
#include "scene/SceneNodes.h"

#include <set>

namespace OutputFiles {
namespace {

// True when every level of folder below base is a real folder, not a link.
bool reachedWithoutLinks(const std::filesystem::path& base, const std::filesystem::path& folder) {
    std::filesystem::path at = base;
    // For base /out and folder /out/a/b this checks /out/a, then /out/a/b; base itself is not
    // checked. When the two are equal, the relative path is "." and there is nothing to check.
    for (const auto& level : folder.lexically_relative(base)) {
        if (level == ".") {
            continue;
        }
        at /= level;
        std::error_code error;
        // symlink_status does not follow links, so a link to a folder is not a directory here, and
        // neither is a level that does not exist.
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(at, error))) {
            return false;
        }
    }
    return true;
}

std::set<std::filesystem::path> plannedFolders(const QuorvexPro::SceneInfo& scene,
                                               const std::filesystem::path& outputFile) {
    const std::filesystem::path base = outputFile.parent_path().lexically_normal();
    // The output file's own folder is in the set from the start, whatever the output nodes say.
    std::set<std::filesystem::path> folders{base};
    for (const auto* output : SceneNodes::nodesOfType(scene, SceneNodes::Output)) {
        if (SceneNodes::isScriptedOutput(*output)) {
            continue; // its name is known only once the core runs it
        }
        const auto resolved = SceneNodes::resolveOutputTemplate(
            SceneNodes::propertyOr(*output, SceneNodes::FileName, SceneNodes::DefaultFileNameTemplate),
            outputFile);
        if (!resolved || !SceneNodes::liesInside(*resolved, base)) {
            continue; // the core refuses the session
        }
        const std::filesystem::path folder = resolved->parent_path().lexically_normal();
        if (reachedWithoutLinks(base, folder)) {
            folders.insert(folder);
        }
    }
    return folders;
}

} // namespace

std::vector<std::filesystem::path> clearSceneLeftovers(const QuorvexPro::SceneInfo& scene,
                                                       const std::filesystem::path& outputFile) {
    std::vector<std::filesystem::path> removed;
    for (const auto& folder : plannedFolders(scene, outputFile)) {
        auto here = clearLeftovers(folder);
        removed.insert(removed.end(), here.begin(), here.end());
    }
    return removed;
}

} // namespace OutputFiles

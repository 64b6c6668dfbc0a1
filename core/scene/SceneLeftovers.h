#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <filesystem>
#include <vector>

namespace OutputFiles {

// Clears the leftovers (LeftoverClearing.h) in every folder that scene's outputs would write to for the
// session's output file: the file's own folder and the subfolders that templates name there. For front-ends
// without a plan of their own (the plug-ins), before they open a session. A subfolder reached through a link
// is skipped, as a plan refuses it; one that is not there yet has nothing to clear. Returns the removed
// paths.
std::vector<std::filesystem::path> clearSceneLeftovers(const QuorvexPro::SceneInfo& scene,
                                                       const std::filesystem::path& outputFile);

} // namespace OutputFiles

#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <string>

// What a scene may write: each output exactly the one file that its template names, and nothing else. Muxers
// that make their own files (image sequences, segments, playlists, tee) and encoder options that write files
// (two-pass statistics, reconstruction dumps) are refused, by the core when a session opens and by the
// Designer when a scene is saved. See docs/scenes.md.
namespace RefCore::OutputRule {

// Empty when the scene keeps to the rule; else why not, naming the container or the option.
std::string problem(const QuorvexPro::SceneInfo& scene);

} // namespace RefCore::OutputRule

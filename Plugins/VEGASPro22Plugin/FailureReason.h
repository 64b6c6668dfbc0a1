#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <filesystem>
#include <string>

namespace Vegas {

// Why the core failed, in words for the host's box. The core gives its reasons as negative errno values
// (FFmpeg's AVERROR) and writes its own sentence only to its log, so the words come from the code and from a
// look at the files the scene plans. A file that exists is named, which may be another output than the one
// the host asked for (a proxy beside it). Empty when the code is none of errno's.
std::string failureReason(int error, const std::filesystem::path& target, const QuorvexPro::SceneInfo& scene);

} // namespace Vegas

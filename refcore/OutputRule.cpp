#include "OutputRule.h"

#include "ffmpeg/Handles.h"
#include "scene/SceneNodes.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace OutputRule {
namespace {

// Encoder options whose value is a file the encoder writes.
constexpr std::array<std::string_view, 2> FileOptions{"stats", "passlogfile"};
// Keys of the encoder libraries' own parameter strings ("key=value:key=value") that write files.
constexpr std::array<std::string_view, 6> FileParameters{"stats", "pass",          "dump-yuv",
                                                         "csv",   "analysis-save", "recon"};

bool isParameterString(const std::string& option) {
    return option == "x264opts" ||
           (option.size() > 7 && option.compare(option.size() - 7, 7, "-params") == 0);
}

template <std::size_t N> bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The first key of a "key=value:key=value" (or ',') string that writes a file.
std::string fileParameter(const std::string& parameters) {
    std::size_t start = 0;
    while (start <= parameters.size()) {
        const auto end = std::min(parameters.find(':', start), parameters.find(',', start));
        const std::string entry =
            parameters.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string key = entry.substr(0, entry.find('='));
        if (listed(FileParameters, key)) {
            return key;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

std::string encoderProblem(const QuorvexPro::NodeInfo& encoder, const std::string& sceneName) {
    const std::string where = " of scene \"" + sceneName +
                              "\" makes the encoder write a file of its own; only the "
                              "outputs' files may be written";
    for (const auto& [option, value] : SceneNodes::options(encoder)) {
        if (listed(FileOptions, option)) {
            return "the encoder option \"" + option + "\"" + where;
        }
        if (option == "flags" &&
            (value.find("pass1") != std::string::npos || value.find("pass2") != std::string::npos)) {
            return "the encoder option \"flags=" + value + "\"" + where;
        }
        if (isParameterString(option)) {
            if (const auto key = fileParameter(value); !key.empty()) {
                return "the encoder option \"" + option + "\" with \"" + key + "\"" + where;
            }
        }
    }
    return {};
}

} // namespace

std::string problem(const QuorvexPro::SceneInfo& scene) {
    for (const auto& node : scene.nodes) {
        if (node.type == SceneNodes::VideoEncoder || node.type == SceneNodes::AudioEncoder) {
            if (auto text = encoderProblem(node, scene.name); !text.empty()) {
                return text;
            }
            continue;
        }
        if (node.type != SceneNodes::Output) {
            continue;
        }
        const auto container = SceneNodes::propertyOr(node, SceneNodes::Container, "");
        const AVOutputFormat* format = av_guess_format(container.c_str(), nullptr, nullptr);
        if (format && (format->flags & AVFMT_NOFILE)) {
            return "the container \"" + container + "\" of scene \"" + scene.name +
                   "\" writes files of its own (image sequences, segments, playlists, tee); an output must "
                   "write "
                   "exactly the one file that its template names";
        }
    }
    return {};
}

} // namespace OutputRule

#include "OutputRule.h"

#include "EncoderParameters.h"
#include "ffmpeg/Handles.h"
#include "scene/SceneNodes.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <string_view>

namespace RefCore::OutputRule {
namespace {

// Encoder options whose value is a file the encoder writes.
constexpr std::array<std::string_view, 2> FileOptions{"stats", "passlogfile"};
// Keys of the libraries' parameter strings that write files or make the library write them: two-pass
// statistics and dumps (x264, x265), the OpenCL kernel cache (x264), CSV logs and analysis files (x265),
// partition and pass logs (libaom).
constexpr std::array<std::string_view, 14> FileParameters{"stats",
                                                          "pass",
                                                          "dump-yuv",
                                                          "opencl",
                                                          "opencl-clbin",
                                                          "csv",
                                                          "analysis-save",
                                                          "analysis-file",
                                                          "recon",
                                                          "analysis-reuse-file",
                                                          "multi-pass-opt-analysis",
                                                          "multi-pass-opt-distortion",
                                                          "partition-info-path",
                                                          "second-pass-log"};
constexpr int PassFlags = AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2;

bool isParameterString(const std::string& option) {
    return option == "x264opts" ||
           (option.size() > 7 && option.compare(option.size() - 7, 7, "-params") == 0);
}

template <std::size_t N> bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The keys the encoder library reads from a parameter option, as the option's consumer parses it.
EncoderParameters::Keys parameterKeys(AVCodecContext* scratch, const std::string& option,
                                      const std::string& value) {
    const AVOption* found = av_opt_find(scratch, option.c_str(), nullptr, 0, AV_OPT_SEARCH_CHILDREN);
    if (found && found->type == AV_OPT_TYPE_DICT) {
        // FFmpeg parsed it when it was set: these are exactly the entries the library gets.
        FFmpeg::Dictionary parsed;
        if (const int code =
                av_opt_get_dict_val(scratch, option.c_str(), AV_OPT_SEARCH_CHILDREN, parsed.address());
            code < 0) {
            return {{}, FFmpeg::errorText(code)};
        }
        return EncoderParameters::entries(*parsed.address());
    }
    if (found && option == "x264opts") {
        return EncoderParameters::plainKeys(value);
    }
    // A syntax this code does not know for sure: every reading counts, and one that fails refuses.
    auto keys = EncoderParameters::dictionaryKeys(value, ":");
    const auto commas = EncoderParameters::dictionaryKeys(value, ",");
    const auto plain = EncoderParameters::plainKeys(value);
    keys.keys.insert(keys.keys.end(), commas.keys.begin(), commas.keys.end());
    keys.keys.insert(keys.keys.end(), plain.keys.begin(), plain.keys.end());
    if (keys.error.empty()) {
        keys.error = !commas.error.empty() ? commas.error : plain.error;
    }
    return keys;
}

// What is wrong with an option: the part of it that is (empty for all of it), and why.
struct Fault {
    std::string part;
    std::string reason;
    explicit operator bool() const { return !reason.empty(); }
};

constexpr const char* WritesAFile = "makes the encoder write a file of its own";

// The first key that makes the library write a file, as the library reads it, or a string that cannot be
// parsed.
Fault parameterFault(AVCodecContext* scratch, const std::string& option, const std::string& value) {
    const auto parsed = parameterKeys(scratch, option, value);
    if (!parsed.error.empty()) {
        return {"", "cannot be read (" + parsed.error + ")"};
    }
    for (const auto& key : parsed.keys) {
        for (const auto& reading : EncoderParameters::readings(key)) {
            if (listed(FileParameters, reading)) {
                return {" with " + quoted(key) + (reading == key ? "" : " (read as " + quoted(reading) + ")"),
                        WritesAFile};
            }
        }
    }
    return {};
}

Fault optionFault(AVCodecContext* scratch, const std::string& option, const std::string& value) {
    if (listed(FileOptions, option)) {
        return {"", WritesAFile};
    }
    // Set as avcodec_open2 will set it; an option the encoder does not have never reaches it.
    const int result = av_opt_set(scratch, option.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    if (result < 0 && result != AVERROR_OPTION_NOT_FOUND) {
        return {"", "cannot be read (" + FFmpeg::errorText(result) + ")"};
    }
    if (option == "flags" && (scratch->flags & PassFlags)) {
        return {"", "sets a two-pass flag (pass1 or pass2), which " + std::string(WritesAFile)};
    }
    return isParameterString(option) ? parameterFault(scratch, option, value) : Fault{};
}

std::string encoderProblem(const QuorvexPro::NodeInfo& encoder, const std::string& sceneName) {
    const auto codecName = SceneNodes::propertyOr(encoder, SceneNodes::Codec, "");
    // A context of the scene's encoder that is never opened: the options take effect on it as they will on
    // the real one, so "512", "0x200" and "+pass1" all read as the flags the encoder will see.
    FFmpeg::CodecContext scratch(avcodec_alloc_context3(avcodec_find_encoder_by_name(codecName.c_str())));
    if (!scratch) {
        return "the encoder options of scene " + quoted(sceneName) + " cannot be checked: out of memory";
    }
    for (const auto& [option, value] : SceneNodes::options(encoder)) {
        if (const auto fault = optionFault(scratch.get(), option, value)) {
            return "the encoder option " + quoted(option == "flags" ? "flags=" + value : option) +
                   fault.part + " of scene " + quoted(sceneName) + " " + fault.reason +
                   "; only the outputs' files may be written";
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

} // namespace RefCore::OutputRule

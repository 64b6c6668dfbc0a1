/*
 * Extracts the keys from encoder parameter strings and lists the other names a library may take a
 * key for. Text goes either through FFmpeg's dictionary parser or through a plain split at colons.
 * Both paths return the same structure, whose error text is set when reading failed.
 */
#include "EncoderParameters.h"

#include "ffmpeg/Handles.h"

#include <algorithm>

namespace RefCore::EncoderParameters {
namespace {
// libx264 reads each part of x264opts with sscanf into buffers of this size; a longer part would be cut.
constexpr std::size_t PlainPartLimit = 4095;
} // namespace

Keys entries(const AVDictionary* dictionary) {
    Keys result;
    const AVDictionaryEntry* entry = nullptr;
    // The empty prefix matches any key, and passing the previous entry moves on to the next until
    // null ends the loop.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        result.keys.emplace_back(entry->key);
    }
    return result;
}

Keys dictionaryKeys(const std::string& text, const char* pairSeparators) {
    FFmpeg::Dictionary dictionary;
    if (const int code = av_dict_parse_string(dictionary.address(), text.c_str(), "=", pairSeparators, 0);
        code < 0) {
        return {{}, FFmpeg::errorText(code)};
    }
    return entries(*dictionary.address());
}

Keys plainKeys(const std::string& text) {
    Keys result;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(':', start);
        const auto part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto key = part.substr(0, part.find('='));
        // What remains after the key still includes its '=', hence the one extra byte: "a=bc" has
        // a key of 1 and a rest of 3.
        if (key.size() > PlainPartLimit || part.size() - key.size() > PlainPartLimit + 1) {
            result.error = "a part is longer than " + std::to_string(PlainPartLimit) + " bytes";
            return result;
        }
        result.keys.push_back(key);
        if (end == std::string::npos) {
            return result;
        }
        start = end + 1;
    }
}

std::vector<std::string> readings(const std::string& key) {
    std::string name = key;
    std::replace(name.begin(), name.end(), '_', '-');
    if (name.rfind("--", 0) == 0) {
        name.erase(0, 2);
    }
    std::vector<std::string> result{key, name};
    // For "--no_opencl" the name is now "no-opencl" and this adds "opencl"; "nostats" adds
    // "stats".
    if (name.rfind("no", 0) == 0) {
        result.push_back(name.substr(name.rfind("no-", 0) == 0 ? 3 : 2));
    }
    return result;
}

} // namespace RefCore::EncoderParameters

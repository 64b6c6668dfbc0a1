#pragma once

#include <string>
#include <vector>

struct AVDictionary;

// The keys of an encoder library's parameter string ("key=value:key=value"), read the way the library that
// takes the string reads them, so that a rule about keys judges what the encoder will really see.
namespace RefCore::EncoderParameters {

struct Keys {
    std::vector<std::string> keys;
    std::string error; // set when the text cannot be read; the keys are then incomplete
};

// The keys of a dictionary that FFmpeg parsed already.
Keys entries(const AVDictionary* dictionary);

// FFmpeg's dictionary syntax (av_dict_parse_string): quotes and backslash escapes are taken out of keys.
Keys dictionaryKeys(const std::string& text, const char* pairSeparators);

// libx264's "x264opts": parts split at ':', the key up to '=' with no quoting, each at most 4095 bytes.
Keys plainKeys(const std::string& text);

// Every name a library may read key as: as written, with '_' read as '-' (x264, x265), without a leading
// "--" (x265), and without a negating "no" or "no-" (x264 and x265 then still take the key, with the value
// "true" or "false").
std::vector<std::string> readings(const std::string& key);

} // namespace RefCore::EncoderParameters

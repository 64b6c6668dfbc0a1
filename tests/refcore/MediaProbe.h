#pragma once

#include "ffmpeg/Handles.h"

#include <filesystem>
#include <string>
#include <vector>

// What a written file holds, read back with libavformat.
struct ProbedStream {
    bool present = false;
    std::string codec;
    std::string format;     // pixel or sample format
    std::string colorRange; // FFmpeg's names, empty when unspecified
    std::string colorSpace; // as the decoder reads it, empty when unspecified
    std::string fieldOrder; // "progressive", "tt", "bb", "tb", "bt" or empty
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    std::string layout;
    long packets = 0;
    double durationSeconds = 0; // from the packets' timestamps
};

struct ProbedFile {
    bool opened = false;
    std::string container;
    ProbedStream video;
    ProbedStream audio;
};

ProbedFile probeMedia(const std::filesystem::path& path);

// The first luma sample of every decoded video picture, in order; empty when the file cannot be decoded.
std::vector<int> decodedLumas(const std::filesystem::path& path);

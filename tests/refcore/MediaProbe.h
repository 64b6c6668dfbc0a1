#pragma once

#include "ffmpeg/Handles.h"

#include <cstdint>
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
    int bitsPerRawSample = 0; // as the stream says, 0 when it does not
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

// Every decoded audio sample, channels interleaved, for decoders that give 16- or 32-bit integers; empty when
// the file cannot be decoded or its decoder gives another format.
std::vector<std::int32_t> decodedSamples(const std::filesystem::path& path);

// The coded packets of the file's best stream of the type, each as bytes, in the order read.
std::vector<std::string> codedPackets(const std::filesystem::path& path, AVMediaType type);

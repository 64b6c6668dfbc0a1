#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A rendered file decoded back: per video frame its time and how bright the top and bottom quarters are, and
// the times at which a beep starts in the first audio channel.
struct DecodedFrame {
    double seconds = 0;
    double topLuma = 0; // 0..255
    double bottomLuma = 0;
};

struct RenderedMedia {
    bool opened = false;
    bool hasVideo = false;
    bool hasAudio = false;
    double frameRate = 0; // the stream's average rate
    std::vector<DecodedFrame> frames;
    double audioSeconds = 0; // time of the end of the last decoded audio
    std::vector<double> beepStarts;
};

RenderedMedia decodeRendered(const std::filesystem::path& path);

#pragma once

#include "ffmpeg/Handles.h"

#include <string>

// How an encoder's threads are set up. An encoder left at FFmpeg's own default of one thread ran ProRes
// about eight times slower than the ffmpeg command line, which asks for FFmpeg's automatic choice.
namespace RefCore::EncoderThreads {

// Before opening: the budget's thread count when the front-end gave one (> 0), else FFmpeg's automatic
// choice; frame or slice threads, whichever the codec offers (FFmpeg takes frame threads first).
void request(AVCodecContext* encoder, int budget);

// After opening: what the encoder got, for the log ("8 frame threads", "4 slice threads", "1 thread", or
// "its own threads" for libraries that size their thread pools themselves, as x264 does).
std::string describe(const AVCodecContext* encoder);

} // namespace RefCore::EncoderThreads

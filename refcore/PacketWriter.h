#pragma once

#include "SharedMuxer.h"
#include "ffmpeg/Handles.h"

#include <string>
#include <utility>
#include <vector>

namespace RefCore {

// Sends one frame (or null to flush) to an encoder and writes every packet it gives to the muxer's stream,
// each under the muxer's lock: the encoders of one output run on threads of their own. Throws CoreError on
// failure.
void encodeAndWrite(AVCodecContext* encoder, const AVFrame* frame, SharedMuxer& muxer, AVStream* stream,
                    AVPacket* packet, const char* what);

// Opens an encoder with the node's options; an option that the encoder does not know is an error.
void openEncoder(AVCodecContext* encoder, const AVCodec* codec,
                 const std::vector<std::pair<std::string, std::string>>& options);

} // namespace RefCore

#pragma once

#include "ffmpeg/Handles.h"

#include <string>
#include <utility>
#include <vector>

// Sends one frame (or null to flush) to an encoder and writes every packet it gives to the muxer's stream.
// The encoders of one output run on threads of their own: when the muxer's opaque field holds a std::mutex,
// every write to the muxer holds it. Throws CoreError on failure.
void encodeAndWrite(AVCodecContext* encoder, const AVFrame* frame, AVFormatContext* muxer, AVStream* stream,
                    AVPacket* packet, const char* what);

// Opens an encoder with the node's options; an option that the encoder does not know is an error.
void openEncoder(AVCodecContext* encoder, const AVCodec* codec,
                 const std::vector<std::pair<std::string, std::string>>& options);

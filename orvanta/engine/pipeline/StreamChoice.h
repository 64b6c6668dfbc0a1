#pragma once

#include "QuorvexPro/SceneInfo.h"
#include "ffmpeg/Handles.h"
#include "pipeline/Status.h"

#include <QString>

namespace Orvanta {

// Which of an input's streams an item decodes, and with how many threads. The video is the best primary
// picture stream (a cover picture or an auxiliary plane such as AVIF's alpha track is no video while a
// primary one exists), the audio the best audio stream; a stream of a kind that the scene has no encoder
// for is not decoded, and the demuxer discards its packets.
struct StreamChoice {
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    // The video or audio stream the scene has no use for: not decoded, but its start still anchors the
    // timeline, so that the output lines up as one with both streams would.
    AVStream* unused = nullptr;
    // For the log: which streams are decoded, and which are not and why.
    QString text;

    static Result<StreamChoice> choose(AVFormatContext* input, const QuorvexPro::SceneInfo& scene);

    // The decoder threads for a stream of this codec within the item's budget.
    static int decoderThreads(AVCodecID codec, int budget);
};

} // namespace Orvanta

#pragma once

#include "EncoderWorker.h"
#include "QuorvexPro/IClient.h"
#include "SharedMuxer.h"
#include "TrackFormat.h"
#include "ffmpeg/Handles.h"

#include <string>
#include <vector>

namespace RefCore {

// One video encoder of one output: converts the track's frames to what the encoder takes and encodes them
// at their frame index on a thread of its own. write() returns once the picture is queued; a failure of the
// encoder is thrown by the next write() or by finish().
class VideoEncoder {
public:
    // Adds the encoder's stream to the muxer. Throws CoreError.
    VideoEncoder(const VideoTrack& track, const QuorvexPro::NodeInfo& node, SharedMuxer& muxer);

    void write(std::int64_t frameIndex, const QuorvexPro::Planes& planes,
               const QuorvexPro::LineSizes& lineSizes);
    void finish();
    // The threads the encoder got, as the core's log says it.
    const std::string& threadsText() const { return threads; }

private:
    void chooseFormat(const QuorvexPro::NodeInfo& node);
    void fitToEncoder();
    AVColorRange outputRange() const;
    void prepareConversion();
    void padEdges(AVFrame* frame) const;
    AVFrame* freePicture();
    AVFrame* frameFor(const QuorvexPro::Planes& planes, const QuorvexPro::LineSizes& lineSizes);
    void encode(AVFrame* frame);

    VideoTrack track;
    SharedMuxer& muxer;
    const AVCodec* codec = nullptr;
    FFmpeg::CodecContext encoder;
    std::string threads;
    AVStream* stream = nullptr;
    // The picture's size after scaling, and the size the encoder codes: a few edge lines more where its
    // chroma subsampling needs it.
    int width = 0;
    int height = 0;
    int codedWidth = 0;
    int codedHeight = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVFieldOrder fieldOrder = AV_FIELD_PROGRESSIVE;
    // The encoder's context belongs to the worker once encoding runs; the feeding thread keeps its own copy.
    AVRational sampleAspect{1, 1};
    FFmpeg::Scaler scaler;
    // Pictures of the encoder's format, reused once neither the queue nor the encoder holds them.
    std::vector<FFmpeg::Frame> pictures;
    FFmpeg::Packet packet;
    std::int64_t lastIndex = -1;
    // Last: it stops before the encoder it feeds is freed.
    EncoderWorker worker;
};

} // namespace RefCore

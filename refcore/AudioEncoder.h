#pragma once

#include "EncoderWorker.h"
#include "QuorvexPro/IClient.h"
#include "SharedMuxer.h"
#include "TrackFormat.h"
#include "ffmpeg/Handles.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace RefCore {

// One audio encoder of one output: takes the track's continuous run of samples, converts it to what the
// encoder takes and encodes it in frames of the encoder's size, on a thread of its own. write() returns once
// the samples are queued; a failure of the encoder is thrown by the next write() or by finish().
class AudioEncoder {
public:
    // Adds the encoder's stream to the muxer. Throws CoreError.
    AudioEncoder(const AudioTrack& track, const QuorvexPro::NodeInfo& node, SharedMuxer& muxer);

    void write(const QuorvexPro::Planes& planes, std::size_t bytesPerPlane);
    void finish();
    // The threads the encoder got, as the core's log says it.
    const std::string& threadsText() const { return threads; }

private:
    // A copy of one write's samples, plane by plane.
    using Block = std::array<std::vector<std::uint8_t>, 8>;

    void chooseFormat(const QuorvexPro::NodeInfo& node);
    void prepareConversion();
    void queue(const std::uint8_t* const* planes, int samples);
    void convertAndQueue(const std::uint8_t* const* planes, int samples);
    void convertSilence();
    void finishResampling();
    void encodeQueued(bool final);
    void encodeFrame(int samples);
    void encodeBlock(const Block& block, int samples);

    AudioTrack track;
    SharedMuxer& muxer;
    const AVCodec* codec = nullptr;
    FFmpeg::CodecContext encoder;
    std::string threads;
    AVStream* stream = nullptr;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int sampleRate = 0;
    FFmpeg::ChannelLayout layout;
    FFmpeg::Resampler resampler;
    FFmpeg::Frame conversion;
    std::int64_t inputSamples = 0;     // given to the resampler
    std::int64_t resampledSamples = 0; // queued from it
    std::int64_t resampledLimit = std::numeric_limits<std::int64_t>::max();
    FFmpeg::AudioFifo fifo;
    FFmpeg::Frame frame;
    FFmpeg::Packet packet;
    int frameSize = 0;
    bool variableFrames = false;
    std::int64_t nextPts = 0;
    // Last: it stops before the encoder it feeds is freed.
    EncoderWorker worker;
};

} // namespace RefCore

#pragma once

#include "QuorvexPro/SessionRecord.h"
#include "ffmpeg/Handles.h"

#include <optional>

namespace RefCore {

// The formats of the session's tracks as the front-end described them.
struct VideoTrack {
    // The largest picture side taken: far beyond any real picture, small enough that no size arithmetic of
    // the core or of FFmpeg overflows.
    static constexpr int MaxSide = 32768;

    int index = -1;
    int width = 0;
    int height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVRational timeBase{0, 1}; // one frame
    AVRational sampleAspect{1, 1};
    AVFieldOrder fieldOrder = AV_FIELD_PROGRESSIVE;
    AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries colorPrimaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic colorTransfer = AVCOL_TRC_UNSPECIFIED;
    // The front-end's hint for the encoder's thread count ("encoderThreads" event); 0 leaves it to the
    // encoder.
    int encoderThreads = 0;
};

struct AudioTrack {
    AudioTrack() = default;
    AudioTrack(AudioTrack&&) = default;
    AudioTrack& operator=(AudioTrack&&) = default;
    // Copies the layout too; throws CoreError when FFmpeg cannot.
    AudioTrack(const AudioTrack& other);
    AudioTrack& operator=(const AudioTrack& other);

    int index = -1;
    int sampleRate = 0;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    FFmpeg::ChannelLayout layout;
    // As for video; audio encoders rarely take more than one.
    int encoderThreads = 0;

    int channels() const { return layout.get()->nb_channels; }
    int planes() const { return av_sample_fmt_is_planar(sampleFormat) ? channels() : 1; }
    // Bytes of one sample in one plane.
    int bytesPerPlaneSample() const {
        return av_get_bytes_per_sample(sampleFormat) *
               (av_sample_fmt_is_planar(sampleFormat) ? 1 : channels());
    }
};

struct SessionTracks {
    std::optional<VideoTrack> video;
    std::optional<AudioTrack> audio;
};

// Bits of precision a sample of the format carries: its width for integers, the mantissa for floating point
// (24 for float, 53 for double).
int significantBits(AVSampleFormat format);

// Of the formats an encoder offers (null: any), the one closest to the source's that loses no bits, else the
// one that loses the fewest. Planar or packed and integer or float weigh least, then needless width. FLAC,
// say, gets s16 only from sources of 16 bits or fewer, and s32 from 24-bit and float ones.
AVSampleFormat closestSampleFormat(const AVSampleFormat* offered, AVSampleFormat source);

// Reads the track maps; throws CoreError naming the first key that is missing or wrong.
SessionTracks parseSessionTracks(const QuorvexPro::SessionRecord& record);

} // namespace RefCore

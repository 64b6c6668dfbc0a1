/*
 * Decodes a media file with FFmpeg and reduces it to a few numbers that a test can compare.
 * decodeRendered gives each stream its own decoder, feeds the packets in file order and hands
 * every decoded frame to Analysis, which adds its findings to the result by reference. After the
 * last packet the decoders are flushed, since they may still hold frames. A file that cannot be
 * opened or probed gives a result whose opened is still false.
 */
#include "RenderedMedia.h"

#include "ffmpeg/Handles.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

namespace {

// On a scale where full level is 1.0. In 16-bit audio 3277 is the first value above it (3277 /
// 32768 = 0.10001).
constexpr double BeepThreshold = 0.1;
// A beep starts after at least this much quiet.
constexpr double QuietBeforeBeep = 0.3;

// Returns null when there is no decoder for the codec or it cannot be set up; the caller then
// skips that stream's packets.
FFmpeg::CodecContext openDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    FFmpeg::CodecContext context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0) {
        return nullptr;
    }
    context->pkt_timebase = stream->time_base;
    return context;
}

double sampleOfChannel0(const AVFrame* frame, int index) {
    const auto format = AVSampleFormat(frame->format);
    // Planar audio keeps channel 0 alone in the first plane. Interleaved audio mixes the channels,
    // so sample 5 of a stereo frame is element 10.
    const int step = av_sample_fmt_is_planar(format) ? 1 : frame->ch_layout.nb_channels;
    const std::uint8_t* data = frame->extended_data[0];
    // Mapping planar formats to their packed twins lets one case serve both layouts. Integers are
    // scaled to -1..1, so a 16-bit 16384 gives 0.5; formats not listed read as silence.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(data)[index * step];
    case AV_SAMPLE_FMT_DBL:
        return reinterpret_cast<const double*>(data)[index * step];
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const std::int16_t*>(data)[index * step] / 32768.0;
    case AV_SAMPLE_FMT_S32:
        return reinterpret_cast<const std::int32_t*>(data)[index * step] / 2147483648.0;
    default:
        return 0;
    }
}

class Analysis {
public:
    explicit Analysis(RenderedMedia& media)
        : media(media) {}

    void video(const AVFrame* frame, const AVStream* stream) {
        // Allocated at the first frame and reused, as each picture is reduced to its two means
        // before the next overwrites it.
        if (!gray) {
            gray.reset(av_frame_alloc());
            gray->format = AV_PIX_FMT_GRAY8;
            gray->width = frame->width;
            gray->height = frame->height;
            av_frame_get_buffer(gray.get(), 0);
        }
        // sws_getCachedContext returns the old context if it still fits, or frees it and makes
        // another. The handle must therefore give it up first, or it would be freed twice. The
        // size stays the same, so point sampling is enough.
        scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                          AVPixelFormat(frame->format), frame->width, frame->height,
                                          AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, gray->data, gray->linesize);
        DecodedFrame decoded;
        // Timestamps count in units of the stream's time base: 512 at 1/12800 is 0.04 seconds.
        decoded.seconds = double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
        decoded.topLuma = mean(0, frame->height / 4);
        // For 1080 rows the quarters are rows 0 to 269 and 810 to 1079.
        decoded.bottomLuma = mean(frame->height * 3 / 4, frame->height);
        media.frames.push_back(decoded);
    }

    void audio(const AVFrame* frame, const AVStream* stream) {
        const double start = double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
        for (int i = 0; i < frame->nb_samples; ++i) {
            const double seconds = start + double(i) / frame->sample_rate;
            if (std::fabs(sampleOfChannel0(frame, i)) > BeepThreshold) {
                // Only a loud sample after a long enough gap starts a beep. The quiet samples at a
                // tone's zero crossings are far shorter than the gap, and lastLoud outlives the
                // frame, so a beep that spans frames counts once.
                if (seconds - lastLoud > QuietBeforeBeep) {
                    media.beepStarts.push_back(seconds);
                }
                lastLoud = seconds;
            }
        }
        // Overwritten by each frame, so the last one decides.
        media.audioSeconds = start + double(frame->nb_samples) / frame->sample_rate;
    }

private:
    // Averages rows from firstRow up to but not including endRow. The range must not be empty, as
    // the sum is divided by its pixel count.
    double mean(int firstRow, int endRow) const {
        double sum = 0;
        for (int row = firstRow; row < endRow; ++row) {
            // Rows may be padded, so the next one is found by linesize and only width pixels are
            // added up.
            const std::uint8_t* line = gray->data[0] + row * gray->linesize[0];
            for (int x = 0; x < gray->width; ++x) {
                sum += line[x];
            }
        }
        return sum / (double(endRow - firstRow) * gray->width);
    }

    RenderedMedia& media;
    FFmpeg::Frame gray;
    FFmpeg::Scaler scaler;
    // Before time zero by more than the quiet gap, so that a beep at the very start counts: 0 -
    // (-1) is above 0.3.
    double lastLoud = -1.0;
};

} // namespace

RenderedMedia decodeRendered(const std::filesystem::path& path) {
    RenderedMedia media;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.string().c_str(), nullptr, nullptr) < 0) {
        return media;
    }
    FFmpeg::InputFormat input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return media;
    }
    media.opened = true;
    // Indexed like the file's streams; an entry stays null where no decoder could be opened.
    // hasVideo and hasAudio are set even then, so a stream may be reported without decoded frames.
    std::vector<FFmpeg::CodecContext> decoders(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        decoders[i] = openDecoder(stream);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            media.hasVideo = true;
            media.frameRate = av_q2d(stream->avg_frame_rate);
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            media.hasAudio = true;
        }
    }
    Analysis analysis(media);
    FFmpeg::Packet packet(av_packet_alloc());
    FFmpeg::Frame frame(av_frame_alloc());
    // Takes all frames that are ready. Emptying the decoder after each packet keeps it able to
    // accept the next one.
    const auto drain = [&](unsigned index) {
        AVCodecContext* decoder = decoders[index].get();
        const AVStream* stream = input->streams[index];
        while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
            if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
                analysis.video(frame.get(), stream);
            } else {
                analysis.audio(frame.get(), stream);
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const auto index = unsigned(packet->stream_index);
        if (decoders[index] && avcodec_send_packet(decoders[index].get(), packet.get()) >= 0) {
            drain(index);
        }
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        // A null packet tells the decoder that the input has ended. Without it, frames held back
        // for reordering would be missing from the end.
        if (decoders[i] && avcodec_send_packet(decoders[i].get(), nullptr) >= 0) {
            drain(i);
        }
    }
    return media;
}

/*
 * Reads media files back so that tests can compare what was written with what was meant.
 * probeMedia sums up the container, the stream parameters and the packets without decoding;
 * decodedSamples and decodedLumas get their values from decodeFrames through a callback, and
 * codedPackets copies the packets' bytes as they are stored. Each call opens the file anew and
 * shares no state with another. A file that cannot be opened gives an empty or default result, not
 * an exception.
 */
#include "MediaProbe.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <functional>
#include <vector>

// Goes over the file twice: first the stream parameters, then the packets for counts and end
// times. Streams of one kind share one ProbedStream, and whatever is not video goes to audio.
ProbedFile probeMedia(const std::filesystem::path& path) {
    ProbedFile file;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.string().c_str(), nullptr, nullptr) < 0) {
        return file;
    }
    FFmpeg::InputFormat input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return file;
    }
    // Set only after the stream information was read as well, so a true value means that the
    // fields below were filled in.
    file.opened = true;
    file.container = input->iformat->name;
    // One end time per stream, counted in that stream's own time base and therefore not comparable
    // between streams.
    std::vector<std::int64_t> ends(input->nb_streams, 0);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        ProbedStream& s = p->codec_type == AVMEDIA_TYPE_VIDEO ? file.video : file.audio;
        s.present = true;
        s.codec = avcodec_get_name(p->codec_id);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            s.width = p->width;
            s.height = p->height;
            // FFmpeg gives null for a format it has no name for, and a std::string must not be
            // built from null.
            const char* name = av_get_pix_fmt_name(AVPixelFormat(p->format));
            s.format = name ? name : "";
            if (p->color_range != AVCOL_RANGE_UNSPECIFIED) {
                s.colorRange = av_color_range_name(p->color_range);
            }
            if (p->color_space != AVCOL_SPC_UNSPECIFIED) {
                s.colorSpace = av_color_space_name(p->color_space);
            }
            // In the order of FFmpeg's AVFieldOrder values, from unknown at 0 to "bt" at 5; the
            // range check below keeps the index inside the table.
            const char* const orders[] = {"", "progressive", "tt", "bb", "tb", "bt"};
            s.fieldOrder = p->field_order >= 0 && p->field_order <= AV_FIELD_BT ? orders[p->field_order] : "";
        } else {
            s.sampleRate = p->sample_rate;
            const char* name = av_get_sample_fmt_name(AVSampleFormat(p->format));
            s.format = name ? name : "";
            char layout[64] = {};
            av_channel_layout_describe(&p->ch_layout, layout, sizeof(layout));
            s.layout = layout;
        }
        s.bitsPerRawSample = p->bits_per_raw_sample;
    }
    FFmpeg::Packet packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        ProbedStream& s = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? file.video : file.audio;
        ++s.packets;
        // Packets come in decoding order, so with reordered frames the last one read need not end
        // last; hence the maximum.
        if (packet->pts != AV_NOPTS_VALUE) {
            ends[std::size_t(packet->stream_index)] =
                std::max(ends[std::size_t(packet->stream_index)], packet->pts + packet->duration);
        }
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        ProbedStream& s = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? file.video : file.audio;
        const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        // With a time base of 1/25, a start of 0 and a last frame at 54 lasting 1, this gives 55 /
        // 25 = 2.2 seconds.
        s.durationSeconds = double(ends[i] - start) * av_q2d(stream->time_base);
    }
    return file;
}

namespace {

// Decodes the file's best stream of the given type and gives each frame to take, in order; false when the
// file cannot be decoded.
bool decodeFrames(const std::filesystem::path& path, AVMediaType type,
                  const std::function<void(AVFrame&)>& take) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.string().c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    FFmpeg::InputFormat input(raw);
    // Both failures end as a negative index, so one check below covers them.
    const int index = avformat_find_stream_info(input.get(), nullptr) < 0
                          ? -1
                          : av_find_best_stream(input.get(), type, -1, -1, nullptr, 0);
    if (index < 0) {
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
    FFmpeg::CodecContext decoder(avcodec_alloc_context3(codec));
    FFmpeg::Packet packet(av_packet_alloc());
    FFmpeg::Frame frame(av_frame_alloc());
    // The pointers are tested first, as the calls after them use them.
    if (!codec || !decoder || !packet || !frame ||
        avcodec_parameters_to_context(decoder.get(), input->streams[index]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return false;
    }
    // One packet may yield no frame or several. The frame is released right after take returns, so
    // take must copy what it keeps.
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            take(*frame);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
            receive();
        }
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input has ended, which releases the frames it still
    // holds back; without it the last ones would be missing.
    if (avcodec_send_packet(decoder.get(), nullptr) >= 0) {
        receive();
    }
    return true;
}

// Takes 16- or 32-bit integer formats only; the caller checks that. For sample 3 of channel 1 in
// stereo, packed data is read at 3 * 2 + 1 = 7 of plane 0, planar data at 3 of plane 1.
std::int32_t sampleAt(const AVFrame& frame, int sample, int channel) {
    const auto format = AVSampleFormat(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const std::uint8_t* data = frame.extended_data[planar ? channel : 0];
    const int at = planar ? sample : sample * channels + channel;
    if (av_get_packed_sample_fmt(format) == AV_SAMPLE_FMT_S16) {
        return reinterpret_cast<const std::int16_t*>(data)[at];
    }
    return reinterpret_cast<const std::int32_t*>(data)[at];
}

} // namespace

std::vector<std::int32_t> decodedSamples(const std::filesystem::path& path) {
    std::vector<std::int32_t> samples;
    // Once false it stays false: no more samples are added, and those gathered so far are dropped
    // at the end.
    bool integers = true;
    decodeFrames(path, AVMEDIA_TYPE_AUDIO, [&](AVFrame& frame) {
        const auto packed = av_get_packed_sample_fmt(AVSampleFormat(frame.format));
        integers = integers && (packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32);
        for (int i = 0; integers && i < frame.nb_samples; ++i) {
            for (int c = 0; c < frame.ch_layout.nb_channels; ++c) {
                samples.push_back(sampleAt(frame, i, c));
            }
        }
    });
    return integers ? samples : std::vector<std::int32_t>{};
}

std::vector<int> decodedLumas(const std::filesystem::path& path) {
    std::vector<int> lumas;
    // The first byte of the first plane, which is the whole top left luma sample in 8-bit planar
    // YUV.
    decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](AVFrame& frame) { lumas.push_back(frame.data[0][0]); });
    return lumas;
}

std::vector<std::string> codedPackets(const std::filesystem::path& path, AVMediaType type) {
    std::vector<std::string> packets;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.string().c_str(), nullptr, nullptr) < 0) {
        return packets;
    }
    FFmpeg::InputFormat input(raw);
    const int index = avformat_find_stream_info(input.get(), nullptr) < 0
                          ? -1
                          : av_find_best_stream(input.get(), type, -1, -1, nullptr, 0);
    FFmpeg::Packet packet(av_packet_alloc());
    while (index >= 0 && packet && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // Copied with an explicit length, since packets may hold zero bytes and the data goes
            // away with the unref below.
            packets.emplace_back(reinterpret_cast<const char*>(packet->data), std::size_t(packet->size));
        }
        av_packet_unref(packet.get());
    }
    return packets;
}

#include "MediaProbe.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <vector>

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
    file.opened = true;
    file.container = input->iformat->name;
    std::vector<std::int64_t> ends(input->nb_streams, 0);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        ProbedStream& s = p->codec_type == AVMEDIA_TYPE_VIDEO ? file.video : file.audio;
        s.present = true;
        s.codec = avcodec_get_name(p->codec_id);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            s.width = p->width;
            s.height = p->height;
            const char* name = av_get_pix_fmt_name(AVPixelFormat(p->format));
            s.format = name ? name : "";
            if (p->color_range != AVCOL_RANGE_UNSPECIFIED) {
                s.colorRange = av_color_range_name(p->color_range);
            }
            if (p->color_space != AVCOL_SPC_UNSPECIFIED) {
                s.colorSpace = av_color_space_name(p->color_space);
            }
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
    }
    FFmpeg::Packet packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        ProbedStream& s = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? file.video : file.audio;
        ++s.packets;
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
        s.durationSeconds = double(ends[i] - start) * av_q2d(stream->time_base);
    }
    return file;
}

std::vector<int> decodedLumas(const std::filesystem::path& path) {
    std::vector<int> lumas;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.string().c_str(), nullptr, nullptr) < 0) {
        return lumas;
    }
    FFmpeg::InputFormat input(raw);
    const int index = avformat_find_stream_info(input.get(), nullptr) < 0
                          ? -1
                          : av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return lumas;
    }
    const AVCodec* codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
    FFmpeg::CodecContext decoder(avcodec_alloc_context3(codec));
    FFmpeg::Packet packet(av_packet_alloc());
    FFmpeg::Frame frame(av_frame_alloc());
    if (!codec || !decoder || !packet || !frame ||
        avcodec_parameters_to_context(decoder.get(), input->streams[index]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return lumas;
    }
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            lumas.push_back(frame->data[0][0]);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
            receive();
        }
        av_packet_unref(packet.get());
    }
    if (avcodec_send_packet(decoder.get(), nullptr) >= 0) {
        receive();
    }
    return lumas;
}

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

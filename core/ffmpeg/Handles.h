#pragma once

// One owner type per FFmpeg object kind, each with its own free function, so that no code path frees by hand.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/bprint.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>
#include <utility>

namespace FFmpeg {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct InputFormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FilterInOutDeleter {
    void operator()(AVFilterInOut* inOut) const { avfilter_inout_free(&inOut); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct ScalerDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using InputFormat = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using FilterGraph = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using FilterInOut = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;
using Resampler = std::unique_ptr<SwrContext, ResamplerDeleter>;
using Scaler = std::unique_ptr<SwsContext, ScalerDeleter>;
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// An output format context: the muxer, and the file it opened (closed before the context is freed).
struct OutputFormatDeleter {
    void operator()(AVFormatContext* context) const {
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;

// A channel layout by value; uninitialised on destruction. Moves hand over the custom channel map.
class ChannelLayout {
public:
    ChannelLayout() = default;
    ~ChannelLayout() { av_channel_layout_uninit(&layout); }
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;
    ChannelLayout(ChannelLayout&& other) noexcept
        : layout(other.layout) {
        other.layout = AVChannelLayout{};
    }
    ChannelLayout& operator=(ChannelLayout&& other) noexcept {
        if (this != &other) {
            av_channel_layout_uninit(&layout);
            layout = other.layout;
            other.layout = AVChannelLayout{};
        }
        return *this;
    }

    // Copies other in; returns FFmpeg's result.
    int copyFrom(const AVChannelLayout& other) {
        av_channel_layout_uninit(&layout);
        return av_channel_layout_copy(&layout, &other);
    }
    AVChannelLayout* get() { return &layout; }
    const AVChannelLayout* get() const { return &layout; }
    const AVChannelLayout& operator*() const { return layout; }

private:
    AVChannelLayout layout{};
};

// An owned dictionary handed to calls that take AVDictionary**.
class Dictionary {
public:
    Dictionary() = default;
    ~Dictionary() { av_dict_free(&dictionary); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    Dictionary(Dictionary&& other) noexcept
        : dictionary(std::exchange(other.dictionary, nullptr)) {}
    Dictionary& operator=(Dictionary&& other) noexcept {
        if (this != &other) {
            av_dict_free(&dictionary);
            dictionary = std::exchange(other.dictionary, nullptr);
        }
        return *this;
    }

    int set(const std::string& key, const std::string& value) {
        return av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
    }
    AVDictionary** address() { return &dictionary; }
    int count() const { return av_dict_count(dictionary); }
    // The names of the entries left over, separated by ", ".
    std::string keys() const {
        std::string result;
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
            result += (result.empty() ? "" : ", ") + std::string(entry->key);
        }
        return result;
    }

private:
    AVDictionary* dictionary = nullptr;
};

// FFmpeg's name for a channel layout ("stereo", "5.1(side)", "3 channels", a custom order in full); empty
// when it cannot be told.
inline std::string layoutText(const AVChannelLayout& layout) {
    AVBPrint text;
    av_bprint_init(&text, 0, AV_BPRINT_SIZE_UNLIMITED);
    av_channel_layout_describe_bprint(&layout, &text);
    std::string description = av_bprint_is_complete(&text) ? std::string(text.str, text.len) : std::string();
    av_bprint_finalize(&text, nullptr);
    return description;
}

inline std::string errorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof(buffer));
    return buffer;
}

} // namespace FFmpeg

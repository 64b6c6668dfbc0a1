/*
 * Moves data from an FFmpeg encoder to the muxer and opens encoders strictly. Each call sends one
 * frame and then drains the encoder until it has no packet ready, so the next call finds room for
 * its frame. The caller's packet is reused for every round of the loop.
 */
#include "PacketWriter.h"

#include "CoreError.h"

#include <string>
#include <vector>

namespace RefCore {

void encodeAndWrite(AVCodecContext* encoder, const AVFrame* frame, SharedMuxer& muxer, AVStream* stream,
                    AVPacket* packet, const char* what) {
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0) {
        throw CoreError(result, std::string("the ") + what +
                                    " encoder refused a frame: " + FFmpeg::errorText(result));
    }
    for (;;) {
        result = avcodec_receive_packet(encoder, packet);
        // EAGAIN means that the encoder wants another frame first, EOF that a flush has given its
        // last packet; both end the call normally.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return;
        }
        if (result < 0) {
            throw CoreError(result,
                            std::string("the ") + what + " encoder failed: " + FFmpeg::errorText(result));
        }
        // Encoder and stream may count time in different units: timestamp 3 at 1/25 becomes 10800
        // at 1/90000. The stream's unit is read here, not earlier, because writing the header may
        // change it.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = muxer.writePacket(packet);
        if (result < 0) {
            throw CoreError(result, std::string("cannot write ") + what + " to " + muxer->url + ": " +
                                        FFmpeg::errorText(result));
        }
    }
}

void openEncoder(AVCodecContext* encoder, const AVCodec* codec,
                 const std::vector<std::pair<std::string, std::string>>& options) {
    FFmpeg::Dictionary dictionary;
    for (const auto& [key, value] : options) {
        dictionary.set(key, value);
    }
    const int result = avcodec_open2(encoder, codec, dictionary.address());
    if (result < 0) {
        throw CoreError(result, std::string("the encoder ") + codec->name +
                                    " cannot be opened with these settings: " + FFmpeg::errorText(result));
    }
    // avcodec_open2 removes the options it used, so those left over are unknown ones.
    if (dictionary.count() > 0) {
        throw CoreError(AVERROR_OPTION_NOT_FOUND, std::string("the encoder ") + codec->name +
                                                      " does not know the options " + dictionary.keys());
    }
}

} // namespace RefCore

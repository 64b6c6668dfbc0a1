/*
 * Turns a session's loosely typed track maps into checked VideoTrack and AudioTrack values, and
 * ranks sample formats by what a conversion would cost. parseSessionTracks() sends each map to the
 * video or audio parser, which reads keys through small typed lookups and throws CoreError at the
 * first value it cannot accept. Sizes, rates and formats are required, while aspect, field order
 * and colour fall back to defaults. closestSampleFormat() works separately, on a list of formats
 * and a source format. No state is shared between calls.
 */
#include "TrackFormat.h"

#include "CoreError.h"
#include "QuorvexPro/Keys.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace RefCore {
namespace {

namespace Keys = QuorvexPro::Keys;

// Null stands both for a missing key and for a value of another type. The pointer leads into the
// map, so it must not outlive it.
const std::string* stringValue(const QuorvexPro::Description& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : std::get_if<std::string>(&it->second);
}

std::optional<std::int64_t> intValue(const QuorvexPro::Description& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end()) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<std::int64_t>(&it->second)) {
        return *number;
    }
    return std::nullopt;
}

[[noreturn]] void invalid(int track, const std::string& what) {
    throw CoreError(AVERROR(EINVAL), "track " + std::to_string(track) + ": " + what);
}

// The upper bound keeps the narrowing to int lossless. A missing key, a non-integer value and zero
// all give the same error.
int positive(const QuorvexPro::Description& map, const char* key, int track) {
    const auto value = intValue(map, key);
    if (!value || *value < 1 || *value > INT32_MAX) {
        invalid(track, std::string("\"") + key + "\" must be a positive integer");
    }
    return int(*value);
}

// An absent or unrecognised name gives the fallback instead of an error, so colour tags cannot
// make a track fail. FFmpeg's lookups report an unknown name as a negative number.
template <typename Enum>
Enum namedColor(const QuorvexPro::Description& map, const char* key, Enum fallback,
                int (*fromName)(const char*)) {
    const auto* name = stringValue(map, key);
    if (!name) {
        return fallback;
    }
    const int value = fromName(name->c_str());
    return value < 0 ? fallback : Enum(value);
}

VideoTrack parseVideo(const QuorvexPro::Description& map, int index) {
    VideoTrack track;
    track.index = index;
    track.width = positive(map, Keys::Width, index);
    track.height = positive(map, Keys::Height, index);
    if (track.width > VideoTrack::MaxSide || track.height > VideoTrack::MaxSide ||
        av_image_check_size(unsigned(track.width), unsigned(track.height), 0, nullptr) < 0) {
        invalid(index, "the picture size " + std::to_string(track.width) + "x" +
                           std::to_string(track.height) + " is larger than the core takes (" +
                           std::to_string(VideoTrack::MaxSide) +
                           " pixels per side at most, and a picture FFmpeg can hold)");
    }
    const auto* format = stringValue(map, Keys::Format);
    track.pixelFormat = format ? av_get_pix_fmt(format->c_str()) : AV_PIX_FMT_NONE;
    if (track.pixelFormat == AV_PIX_FMT_NONE) {
        invalid(index, "unknown pixel format \"" + (format ? *format : std::string()) + "\"");
    }
    // Seconds per frame as a fraction: 1001/30000 means 29.97 frames per second.
    track.timeBase = {positive(map, Keys::TimebaseNum, index), positive(map, Keys::TimebaseDen, index)};
    // Unless both parts are positive, the track keeps its square-pixel default of 1:1.
    const auto aspectNum = intValue(map, Keys::AspectNum).value_or(1);
    const auto aspectDen = intValue(map, Keys::AspectDen).value_or(1);
    if (aspectNum > 0 && aspectDen > 0) {
        track.sampleAspect = {int(aspectNum), int(aspectDen)};
    }
    // Any string other than "tff" or "bff" counts as progressive.
    if (const auto* order = stringValue(map, Keys::FieldOrder)) {
        track.fieldOrder = *order == "tff"   ? AV_FIELD_TT
                           : *order == "bff" ? AV_FIELD_BB
                                             : AV_FIELD_PROGRESSIVE;
    }
    track.colorRange = namedColor(map, Keys::ColorRange, AVCOL_RANGE_UNSPECIFIED, av_color_range_from_name);
    track.colorSpace = namedColor(map, Keys::ColorSpace, AVCOL_SPC_UNSPECIFIED, av_color_space_from_name);
    track.colorPrimaries =
        namedColor(map, Keys::ColorPrimaries, AVCOL_PRI_UNSPECIFIED, av_color_primaries_from_name);
    track.colorTransfer =
        namedColor(map, Keys::ColorTransfer, AVCOL_TRC_UNSPECIFIED, av_color_transfer_from_name);
    return track;
}

AudioTrack parseAudio(const QuorvexPro::Description& map, int index) {
    AudioTrack track;
    track.index = index;
    track.sampleRate = positive(map, Keys::SamplingRate, index);
    const auto* format = stringValue(map, Keys::Format);
    track.sampleFormat = format ? av_get_sample_fmt(format->c_str()) : AV_SAMPLE_FMT_NONE;
    if (track.sampleFormat == AV_SAMPLE_FMT_NONE) {
        invalid(index, "unknown sample format \"" + (format ? *format : std::string()) + "\"");
    }
    const auto* layout = stringValue(map, Keys::ChannelLayout);
    // The tests run in this order because the channel count means something only after the layout
    // has been parsed.
    if (!layout || av_channel_layout_from_string(track.layout.get(), layout->c_str()) < 0 ||
        track.layout.get()->nb_channels < 1) {
        invalid(index, "unknown channel layout \"" + (layout ? *layout : std::string()) + "\"");
    }
    // A planar format needs one plane per channel, and an AVFrame's data array has 8 pointers.
    // Packed audio uses a single plane, so this limit does not apply to it.
    if (av_sample_fmt_is_planar(track.sampleFormat) && track.channels() > 8) {
        invalid(index, "planar audio carries at most 8 channels");
    }
    return track;
}

// Losing a bit of the source outweighs any width added and any change of layout or kind.
constexpr int LostBitCost = 64;
constexpr int AddedBitCost = 2;

// For a float source (24 bits), s16 loses 8 bits and changes kind: 8 * 64 + 1 = 513. s32 adds 8
// bits and changes kind: 8 * 2 + 1 = 17, so it wins. Layout and kind together add at most 2, as
// much as one added bit.
int conversionCost(AVSampleFormat to, AVSampleFormat from) {
    const int lost = std::max(0, significantBits(from) - significantBits(to));
    const int added = std::max(0, significantBits(to) - significantBits(from));
    const AVSampleFormat packedTo = av_get_packed_sample_fmt(to);
    const AVSampleFormat packedFrom = av_get_packed_sample_fmt(from);
    const bool floatTo = packedTo == AV_SAMPLE_FMT_FLT || packedTo == AV_SAMPLE_FMT_DBL;
    const bool floatFrom = packedFrom == AV_SAMPLE_FMT_FLT || packedFrom == AV_SAMPLE_FMT_DBL;
    return lost * LostBitCost + added * AddedBitCost +
           (av_sample_fmt_is_planar(to) != av_sample_fmt_is_planar(from) ? 1 : 0) +
           (floatTo != floatFrom ? 1 : 0);
}

} // namespace

// Going through the packed format lets planar variants share the cases, so fltp also gives 24.
int significantBits(AVSampleFormat format) {
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return 24;
    case AV_SAMPLE_FMT_DBL:
        return 53;
    default:
        return 8 * av_get_bytes_per_sample(format);
    }
}

AVSampleFormat closestSampleFormat(const AVSampleFormat* offered, AVSampleFormat source) {
    if (!offered) {
        return source;
    }
    AVSampleFormat best = AV_SAMPLE_FMT_NONE;
    int bestCost = 0;
    for (; *offered != AV_SAMPLE_FMT_NONE; ++offered) {
        const int cost = conversionCost(*offered, source);
        // The strict comparison keeps the earlier format on a tie, so the order of the list
        // matters. An empty list leaves AV_SAMPLE_FMT_NONE as the result.
        if (best == AV_SAMPLE_FMT_NONE || cost < bestCost) {
            best = *offered;
            bestCost = cost;
        }
    }
    return best;
}

AudioTrack::AudioTrack(const AudioTrack& other) {
    *this = other;
}

AudioTrack& AudioTrack::operator=(const AudioTrack& other) {
    if (this != &other) {
        // The layout goes first because its copy can fail; the plain fields after it are then
        // still unchanged when this throws.
        if (int result = layout.copyFrom(*other.layout); result < 0) {
            throw CoreError(result, "out of memory");
        }
        index = other.index;
        sampleRate = other.sampleRate;
        sampleFormat = other.sampleFormat;
        encoderThreads = other.encoderThreads;
    }
    return *this;
}

SessionTracks parseSessionTracks(const QuorvexPro::SessionRecord& record) {
    SessionTracks tracks;
    for (std::size_t i = 0; i < record.tracks.size(); ++i) {
        const auto& map = record.tracks[i];
        const auto* type = stringValue(map, Keys::Type);
        const int index = int(i);
        // A second video track fails this test and ends in the error branch, as do a missing and
        // an unknown type. The index passed on is the track's position in the record, counting
        // both kinds.
        if (type && *type == Keys::TypeVideo && !tracks.video) {
            tracks.video = parseVideo(map, index);
        } else if (type && *type == Keys::TypeAudio && !tracks.audio) {
            tracks.audio = parseAudio(map, index);
        } else {
            invalid(index, "\"type\" must be \"video\" or \"audio\", one track of each at most");
        }
    }
    // Either kind alone is enough; only an empty track list gets here with neither set.
    if (!tracks.video && !tracks.audio) {
        throw CoreError(AVERROR(EINVAL), "the session has no track");
    }
    return tracks;
}

} // namespace RefCore

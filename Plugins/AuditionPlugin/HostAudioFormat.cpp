/*
 * Turns a host's raw audio parameters into the names and sizes of a HostAudioFormat, or into an
 * error text. fromHost checks the sample rate, then has channelLayoutDescription check the channel
 * count against the speaker mask, and last looks up the sample format in a table. The planar flag
 * taken from that table decides how many buffers holdsEveryBuffer expects.
 */
#include "HostAudioFormat.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// Also the length of DefaultMasks, so raising it needs a default mask for each added count.
constexpr int MaxChannels = 8;
// Rates beyond this are not audio a host exports.
constexpr int MaxSampleRate = 1536000;
// WAVE speaker bits 0..17; their order and names are FFmpeg's native channel order.
constexpr int SpeakerCount = 18;
constexpr std::array<const char*, SpeakerCount> SpeakerNames = {"FL",  "FR",  "FC",  "LFE", "BL",  "BR",
                                                                "FLC", "FRC", "BC",  "SL",  "SR",  "TC",
                                                                "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};

struct NamedLayout {
    std::uint32_t mask;
    const char* name;
};

// FFmpeg's named layouts within those speakers, first name of each mask as FFmpeg describes it.
constexpr NamedLayout NamedLayouts[] = {
    {0x4, "mono"},
    {0x3, "stereo"},
    {0xB, "2.1"},
    {0x7, "3.0"},
    {0x103, "3.0(back)"},
    {0x107, "4.0"},
    {0x33, "quad"},
    {0x603, "quad(side)"},
    {0xF, "3.1"},
    {0x37, "5.0"},
    {0x607, "5.0(side)"},
    {0x10F, "4.1"},
    {0x3F, "5.1"},
    {0x60F, "5.1(side)"},
    {0x707, "6.0"},
    {0x6C3, "6.0(front)"},
    {0x137, "hexagonal"},
    {0x70F, "6.1"},
    {0x13F, "6.1(back)"},
    {0x6CB, "6.1(front)"},
    {0x637, "7.0"},
    {0x6C7, "7.0(front)"},
    {0x63F, "7.1"},
    {0xFF, "7.1(wide)"},
    {0x6CF, "7.1(wide-side)"},
    {0x737, "octagonal"},
};

// FFmpeg's usual layout for 1 to 8 channels.
constexpr std::array<std::uint32_t, MaxChannels> DefaultMasks = {0x4,  0x3,  0xB,   0x107,
                                                                 0x37, 0x3F, 0x70F, 0x63F};

// Pairs a host format number with FFmpeg's name, the bytes of one sample of one channel, and
// whether each channel has its own buffer.
struct SampleFormatInfo {
    std::int32_t host;
    const char* name;
    int bytes;
    bool planar;
};

constexpr SampleFormatInfo SampleFormats[] = {
    {Amio::SampleFloat32, "flt", 4, false},
    {Amio::SampleInt16, "s16", 2, false},
    {Amio::SampleInt32, "s32", 4, false},
    {Amio::SampleFloat32Planar, "fltp", 4, true},
};

} // namespace

std::string channelLayoutDescription(int channels, std::uint32_t channelMask) {
    if (channels < 1 || channels > MaxChannels) {
        return {};
    }
    // The count is already known to be 1 to 8, so the index is in range. Six channels with mask 0
    // take entry 5, 0x3F, which is named "5.1".
    const std::uint32_t mask = channelMask == 0 ? DefaultMasks[std::size_t(channels - 1)] : channelMask;
    // The shift leaves just the bits above the 18 known speakers, and each set bit must stand for
    // one channel: 0x3F has six bits, so it is refused for two channels.
    if (mask >> SpeakerCount != 0 || std::popcount(mask) != channels) {
        return {};
    }
    for (const auto& layout : NamedLayouts) {
        if (layout.mask == mask) {
            return layout.name;
        }
    }
    // A valid mask without a name is spelled out in bit order: 0x13 has bits 0, 1 and 4 and gives
    // "3 channels (FL+FR+BL)".
    std::string text = std::to_string(channels) + " channels (";
    const char* separator = "";
    for (int bit = 0; bit < SpeakerCount; ++bit) {
        if (mask & (std::uint32_t(1) << bit)) {
            text += separator;
            text += SpeakerNames[std::size_t(bit)];
            separator = "+";
        }
    }
    return text + ")";
}

// The list must have room for bufferCount() pointers, since that many are read: one when
// interleaved, one per channel when planar.
bool HostAudioFormat::holdsEveryBuffer(const void* const* buffers) const {
    return buffers &&
           std::all_of(buffers, buffers + bufferCount(), [](const void* buffer) { return buffer; });
}

std::optional<HostAudioFormat> HostAudioFormat::fromHost(int sampleRate, int channels,
                                                         std::uint32_t channelMask, std::int32_t sampleFormat,
                                                         std::string& errorText) {
    if (sampleRate < 1 || sampleRate > MaxSampleRate) {
        errorText =
            "Quorvex Pro cannot export audio at " + std::to_string(sampleRate) + " samples per second.";
        return std::nullopt;
    }
    HostAudioFormat format;
    format.sampleRate = sampleRate;
    format.channels = channels;
    format.channelLayout = channelLayoutDescription(channels, channelMask);
    // An empty description stands for a count outside 1 to 8 as well as for a mask that does not
    // fit, so one message covers both.
    if (format.channelLayout.empty()) {
        errorText = "Quorvex Pro cannot export " + std::to_string(channels) +
                    " channels with this speaker layout; it takes 1 to 8 channels.";
        return std::nullopt;
    }
    // Stereo "flt" gives one buffer with 8 bytes per frame, while stereo "fltp" gives two buffers
    // with 4 bytes per frame each.
    for (const auto& info : SampleFormats) {
        if (info.host == sampleFormat) {
            format.sampleFormatName = info.name;
            format.bytesPerSample = info.bytes;
            format.planar = info.planar;
            return format;
        }
    }
    errorText = "Quorvex Pro cannot export the host's sample format " + std::to_string(sampleFormat) + ".";
    return std::nullopt;
}

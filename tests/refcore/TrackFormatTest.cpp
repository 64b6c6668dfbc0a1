/*
 * Checks that an AudioTrack copied or assigned from a parsed session keeps a channel layout of its
 * own, and that closestSampleFormat picks the expected format from an encoder's list. The copy
 * tests build a one-track session record in memory, parse it and compare layouts as text. The
 * format tests look up real FFmpeg encoders by name and run a table of source and expected
 * formats; an encoder absent from the build skips its rows.
 */
#include "TrackFormat.h"

#include "QuorvexPro/Keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using RefCore::AudioTrack;
using RefCore::closestSampleFormat;
using RefCore::parseSessionTracks;
using RefCore::SessionTracks;

namespace {

namespace Keys = QuorvexPro::Keys;

// A failure is recorded but does not stop the test; the zeroed buffer keeps the returned text
// terminated even then.
std::string describe(const AVChannelLayout& layout) {
    char text[128] = {};
    EXPECT_GE(av_channel_layout_describe(&layout, text, sizeof(text)), 0);
    return text;
}

SessionTracks audioTracks(const std::string& layout) {
    QuorvexPro::SessionRecord record;
    // No channel count is given, so the 3 channels the test expects have to come from the layout
    // text.
    record.tracks.push_back({{Keys::Type, std::string(Keys::TypeAudio)},
                             {Keys::SamplingRate, std::int64_t(48000)},
                             {Keys::Format, std::string("fltp")},
                             {Keys::ChannelLayout, layout}});
    return parseSessionTracks(record);
}

// An encoder keeps its own copy of the session's track: the copy must outlive the original, and a copy
// assigned over another must free what that one held (AddressSanitizer reports the faults).
class AudioTrackCopy : public testing::TestWithParam<const char*> {};

TEST_P(AudioTrackCopy, OwnsItsLayout) {
    // Declared outside the block so that it is still read after the parsed tracks are destroyed.
    std::optional<AudioTrack> copy;
    std::string expected;
    {
        const auto tracks = audioTracks(GetParam());
        ASSERT_TRUE(tracks.audio);
        expected = describe(*tracks.audio->layout);
        copy.emplace(*tracks.audio);
    }
    EXPECT_EQ(describe(*copy->layout), expected);
    EXPECT_EQ(copy->channels(), 3);
    EXPECT_EQ(copy->sampleRate, 48000);
    EXPECT_EQ(copy->sampleFormat, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(copy->planes(), 3);

    // Starts with one channel, so the 3 channels below can only come from the assignment.
    auto other = *audioTracks("mono").audio;
    other = *copy;
    EXPECT_EQ(describe(*other.layout), expected);
    EXPECT_EQ(other.channels(), 3);
}

// A named layout, a channel order of its own and a bare count: FFmpeg stores the second with an
// allocated channel map, which is where a shallow copy would show.
INSTANTIATE_TEST_SUITE_P(Layouts, AudioTrackCopy, testing::Values("2.1", "FR+FL+LFE", "3 channels"));

struct SampleFormatCase {
    const char* name;
    const char* encoder;
    AVSampleFormat source;
    AVSampleFormat chosen;
};

void PrintTo(const SampleFormatCase& c, std::ostream* os) {
    *os << c.name;
}

class SampleFormatChoice : public testing::TestWithParam<SampleFormatCase> {};

// Against the encoders' own lists: the choice keeps every bit the encoder can hold, and takes no more width
// or conversion than that needs.
TEST_P(SampleFormatChoice, KeepsTheSourcesPrecision) {
    const AVCodec* codec = avcodec_find_encoder_by_name(GetParam().encoder);
    if (!codec) {
        GTEST_SKIP() << "FFmpeg was built without " << GetParam().encoder;
    }
    EXPECT_EQ(closestSampleFormat(codec->sample_fmts, GetParam().source), GetParam().chosen)
        << av_get_sample_fmt_name(closestSampleFormat(codec->sample_fmts, GetParam().source));
}

// For example, flac takes 16- and 32-bit integers: float has 24 bits of precision, so it goes to
// S32, while 8-bit fits S16. S16P may go to interleaved S16 because only the sample order changes.
INSTANTIATE_TEST_SUITE_P(
    Table, SampleFormatChoice,
    testing::Values(SampleFormatCase{"flacFrom16Bit", "flac", AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16},
                    SampleFormatCase{"flacFrom16BitPlanar", "flac", AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16},
                    SampleFormatCase{"flacFrom8Bit", "flac", AV_SAMPLE_FMT_U8, AV_SAMPLE_FMT_S16},
                    SampleFormatCase{"flacFrom32Bit", "flac", AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32},
                    SampleFormatCase{"flacFromFloat", "flac", AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32},
                    SampleFormatCase{"flacFromPlanarFloat", "flac", AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S32},
                    SampleFormatCase{"flacFromDouble", "flac", AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_S32},
                    SampleFormatCase{"aacTakesOnlyFloat", "aac", AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP},
                    SampleFormatCase{"opusFromPlanarFloat", "libopus", AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT},
                    SampleFormatCase{"opusFrom32Bit", "libopus", AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_FLT},
                    SampleFormatCase{"opusFrom16Bit", "libopus", AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16},
                    SampleFormatCase{"pcm24FromFloat", "pcm_s24le", AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S32},
                    SampleFormatCase{"pcm16FromFloat", "pcm_s16le", AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16}),
    [](const testing::TestParamInfo<SampleFormatCase>& info) { return std::string(info.param.name); });

TEST(SampleFormatChoice, AnEncoderWithoutAListTakesTheSource) {
    EXPECT_EQ(closestSampleFormat(nullptr, AV_SAMPLE_FMT_S32P), AV_SAMPLE_FMT_S32P);
}

} // namespace

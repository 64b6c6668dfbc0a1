#include "TrackFormat.h"

#include "QuorvexPro/Keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace Keys = QuorvexPro::Keys;

std::string describe(const AVChannelLayout& layout) {
    char text[128] = {};
    EXPECT_GE(av_channel_layout_describe(&layout, text, sizeof(text)), 0);
    return text;
}

SessionTracks audioTracks(const std::string& layout) {
    QuorvexPro::SessionRecord record;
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

    auto other = *audioTracks("mono").audio;
    other = *copy;
    EXPECT_EQ(describe(*other.layout), expected);
    EXPECT_EQ(other.channels(), 3);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AudioTrackCopy, testing::Values("2.1", "FR+FL+LFE", "3 channels"));

} // namespace

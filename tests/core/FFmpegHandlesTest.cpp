#include "ffmpeg/Handles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::string describe(const AVChannelLayout& layout) {
    char text[128] = {};
    EXPECT_GE(av_channel_layout_describe(&layout, text, sizeof(text)), 0);
    return text;
}

// Each source: a native layout, and a custom order that owns a channel map on the heap (what a move must hand
// over exactly once; AddressSanitizer reports a double free or a leak).
class ChannelLayoutMove : public testing::TestWithParam<const char*> {};

TEST_P(ChannelLayoutMove, HandsOverTheLayoutAndLeavesTheSourceEmpty) {
    FFmpeg::ChannelLayout source;
    ASSERT_EQ(av_channel_layout_from_string(source.get(), GetParam()), 0);
    const std::string expected = describe(*source);

    FFmpeg::ChannelLayout moved(std::move(source));
    EXPECT_EQ(describe(*moved), expected);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is tested
    EXPECT_EQ(source.get()->nb_channels, 0);

    FFmpeg::ChannelLayout assigned;
    ASSERT_EQ(av_channel_layout_from_string(assigned.get(), "FL+FR+BL"), 0); // replaced, so freed
    assigned = std::move(moved);
    EXPECT_EQ(describe(*assigned), expected);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is tested
    EXPECT_EQ(moved.get()->nb_channels, 0);

    // A moved-from layout is still usable.
    ASSERT_EQ(source.copyFrom(*assigned), 0);
    EXPECT_EQ(describe(*source), expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChannelLayoutMove, testing::Values("5.1", "FR+FL+LFE"));

TEST(DictionaryMove, HandsOverTheEntriesAndLeavesTheSourceEmpty) {
    FFmpeg::Dictionary source;
    ASSERT_GE(source.set("preset", "fast"), 0);
    ASSERT_GE(source.set("crf", "20"), 0);

    FFmpeg::Dictionary moved(std::move(source));
    EXPECT_EQ(moved.keys(), "preset, crf");
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is tested
    EXPECT_EQ(source.count(), 0);

    FFmpeg::Dictionary assigned;
    ASSERT_GE(assigned.set("tune", "film"), 0); // replaced, so freed
    assigned = std::move(moved);
    EXPECT_EQ(assigned.keys(), "preset, crf");
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is tested
    EXPECT_EQ(moved.count(), 0);

    ASSERT_GE(source.set("g", "50"), 0);
    EXPECT_EQ(source.keys(), "g");
}

} // namespace

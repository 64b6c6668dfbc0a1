// The Audition plug-in's parts in-process: the settings text, the host's audio formats, the in-order export
// over a recording client, the settings dialog's model and the Designer's command line.
#include "DesignerLauncher.h"
#include "ExportSession.h"
#include "HostAudioFormat.h"
#include "SceneCatalogue.h"
#include "SceneExtensionCache.h"
#include "SettingsDialogModel.h"
#include "SettingsText.h"

#include "support/CapturingPresenter.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>

namespace {

// ---- settings text ----

struct EncodeCase {
    // Printed with a failed check, so that a failure in the loop names its row.
    const char* what;
    std::string name;
    std::string hex;
};

// For each name, the text must be the fixed prefix followed by two lower-case hex digits per UTF-8
// byte, and decoding must give the same bytes back. The rows cover the text's own separators,
// multi-byte characters and a long name, since hex keeps a semicolon or equals sign in a name from
// being taken for syntax.
TEST(AuditionSettingsText, EncodesTheNameAsLowerCaseHexAndReadsItBack) {
    const std::string emoji = "\xF0\x9F\x8E\xA7"; // U+1F3A7
    const std::string longName(300, 'x');
    std::string longHex;
    for (int i = 0; i < 300; ++i) {
        // One pair per character: 'x' is byte 0x78, so 300 characters give 600 digits.
        longHex += "78";
    }
    const EncodeCase cases[] = {
        {"plain", "AAC", "414143"},   {"semicolon", "a;b", "613b62"},
        {"equals", "v=2", "763d32"},  {"accent", "\xC3\xA9t\xC3\xA9", "c3a974c3a9"},
        {"emoji", emoji, "f09f8ea7"}, {"300 characters", longName, longHex},
    };
    for (const auto& c : cases) {
        const std::string& expected = c.hex;
        const auto text = SettingsText::encode(c.name);
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(*text, "QuorvexPro;v=1;scene=" + expected) << c.what;
        EXPECT_EQ(SettingsText::decode(*text), c.name) << c.what;
        std::string upper = *text;
        // The prefix "QuorvexPro;v=1;scene=" is 21 characters long, so the upper-casing starts at
        // the first hex digit. The prefix must stay as it is, because decoding compares it with
        // regard to case, while the digits are accepted in both cases.
        std::transform(upper.begin() + 21, upper.end(), upper.begin() + 21,
                       [](char ch) { return char(std::toupper(ch)); });
        EXPECT_EQ(SettingsText::decode(upper), c.name) << c.what << " in upper case";
    }
    EXPECT_FALSE(SettingsText::encode(""));
    // The explicit length 3 is needed: built from the literal alone, the string would end at the
    // NUL and hold just "A", a valid name.
    EXPECT_FALSE(SettingsText::encode(std::string("A\0B", 3)));
    // One byte past the limit is refused when encoding, matching the limit that decoding applies
    // to the digits.
    EXPECT_FALSE(SettingsText::encode(std::string(SettingsText::MaxNameBytes + 1, 'a')));
}

TEST(AuditionSettingsText, RefusesEverythingItDidNotWrite) {
    // Each row breaks one rule, so a failure points at the missing check. The UTF-8 rows are valid
    // hex that decodes to invalid text: eda080 would be the surrogate U+D800 and f4908080 would be
    // U+110000. The "too long" row is all '4' digits, that is, MaxNameBytes + 1 letters 'D', so
    // nothing but its length can cause the refusal.
    const std::pair<const char*, std::string> refused[] = {
        {"empty", ""},
        {"missing prefix", "414143"},
        {"other product", "QuorvexLite;v=1;scene=414143"},
        {"prefix in another case", "quorvexpro;v=1;scene=414143"},
        {"other version", "QuorvexPro;v=2;scene=414143"},
        {"version 10", "QuorvexPro;v=10;scene=414143"},
        {"no scene key", "QuorvexPro;v=1;414143"},
        {"odd digit count", "QuorvexPro;v=1;scene=41414"},
        {"non-hex digit", "QuorvexPro;v=1;scene=41g143"},
        {"sign", "QuorvexPro;v=1;scene=+41143"},
        {"space", "QuorvexPro;v=1;scene=41 143"},
        {"empty name", "QuorvexPro;v=1;scene="},
        {"lone continuation byte", "QuorvexPro;v=1;scene=80"},
        {"cut sequence", "QuorvexPro;v=1;scene=c3"},
        {"overlong slash", "QuorvexPro;v=1;scene=c0af"},
        {"overlong three bytes", "QuorvexPro;v=1;scene=e080af"},
        {"surrogate", "QuorvexPro;v=1;scene=eda080"},
        {"past U+10FFFF", "QuorvexPro;v=1;scene=f4908080"},
        {"byte FF", "QuorvexPro;v=1;scene=ff"},
        {"NUL inside the name", "QuorvexPro;v=1;scene=410042"},
        {"NUL alone", "QuorvexPro;v=1;scene=00"},
        {"too long", "QuorvexPro;v=1;scene=" + std::string(2 * (SettingsText::MaxNameBytes + 1), '4')},
    };
    for (const auto& [what, text] : refused) {
        EXPECT_FALSE(SettingsText::decode(text)) << what;
    }
    // A text cut by the host's buffer is read only as far as it was given.
    const std::string stored = *SettingsText::encode("AAC");
    // Without its last character the text ends in "41414", an odd number of digits, which must not
    // be read as the shorter name "AA".
    EXPECT_FALSE(SettingsText::decode(std::string_view(stored).substr(0, stored.size() - 1)));
    // The view covers just the stored part, with "ff" directly behind it in memory. A decoder that
    // read on past the view's length would take in byte FF, which is not valid UTF-8, and refuse
    // the text instead of returning "AAC".
    const std::string longer = stored + "ff";
    EXPECT_EQ(SettingsText::decode(std::string_view(longer.data(), stored.size())), "AAC");
}

// ---- host audio formats ----

std::string ffmpegDescription(int channels, std::uint32_t mask) {
    // FFmpeg's own answer serves as the expected value, so the plug-in's descriptions are compared
    // with the library rather than with a copied table. The layout starts zeroed because the
    // FFmpeg calls fill it in place.
    AVChannelLayout layout{};
    // A mask of 0 means that the host gave no speaker positions; FFmpeg's default layout for the
    // channel count then applies.
    if (mask == 0) {
        av_channel_layout_default(&layout, channels);
    } else {
        av_channel_layout_from_mask(&layout, mask);
    }
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof(text));
    av_channel_layout_uninit(&layout);
    return text;
}

TEST(AuditionHostAudioFormat, LayoutsAreDescribedAsFFmpegDescribesThem) {
    for (int channels = 1; channels <= 8; ++channels) {
        EXPECT_EQ(channelLayoutDescription(channels, 0), ffmpegDescription(channels, 0)) << channels;
    }
    const std::uint32_t masks[] = {0x4,   0x3,  0x7,   0x103, 0x33,    0x603,   0x3F, 0x60F,
                                   0x63F, 0xFF, 0x737, 0x13,  0x30003, 0x20001, 0x1C0};
    for (const std::uint32_t mask : masks) {
        // A mask has one bit per speaker, so the matching channel count is its number of set bits:
        // 0x3F has six and goes with 6 channels, 0x103 has three and goes with 3.
        const int channels = std::popcount(mask);
        EXPECT_EQ(channelLayoutDescription(channels, mask), ffmpegDescription(channels, mask))
            << std::hex << mask;
    }
    EXPECT_EQ(channelLayoutDescription(3, 0x3), "");     // count and mask disagree
    EXPECT_EQ(channelLayoutDescription(1, 0x40000), ""); // a speaker WAVE does not name
    // Without a mask, the counts from 1 to 8 have a description. 0 and 9 are the values just
    // outside that range and give an empty text, not an error.
    EXPECT_EQ(channelLayoutDescription(0, 0), "");
    EXPECT_EQ(channelLayoutDescription(9, 0), "");
}

TEST(AuditionHostAudioFormat, SampleFormatsAndRefusals) {
    struct Case {
        // The host's constant, the FFmpeg sample format name expected for it, the size of one
        // sample of one channel, and whether each channel has a buffer of its own.
        std::int32_t host;
        const char* name;
        int bytes;
        bool planar;
    };
    const Case cases[] = {{Amio::SampleFloat32, "flt", 4, false},
                          {Amio::SampleInt16, "s16", 2, false},
                          {Amio::SampleInt32, "s32", 4, false},
                          {Amio::SampleFloat32Planar, "fltp", 4, true}};
    for (const auto& c : cases) {
        std::string error;
        const auto format = HostAudioFormat::fromHost(44100, 2, 0, c.host, error);
        ASSERT_TRUE(format) << c.name;
        EXPECT_EQ(format->sampleFormatName, c.name);
        // With two channels, an interleaved frame puts both samples in one buffer, so flt needs 2
        // * 4 = 8 bytes in 1 buffer. Planar fltp needs 4 bytes in each of 2 buffers. Both the
        // skipping of frames and the byte counts given to the core depend on this distinction.
        EXPECT_EQ(format->frameBytesPerBuffer(), std::size_t(c.planar ? c.bytes : 2 * c.bytes));
        EXPECT_EQ(format->bufferCount(), c.planar ? 2 : 1);
        EXPECT_EQ(format->channelLayout, "stereo");
    }
    std::string error;
    // 99 matches none of the four host constants used above, and the refusal must say that the
    // sample format was the reason.
    EXPECT_FALSE(HostAudioFormat::fromHost(48000, 2, 0, 99, error));
    EXPECT_NE(error.find("sample format"), std::string::npos);
    EXPECT_FALSE(HostAudioFormat::fromHost(0, 2, 0, Amio::SampleFloat32, error));
    EXPECT_FALSE(HostAudioFormat::fromHost(48000, 9, 0, Amio::SampleFloat32, error));
    // Mask 0x7 names three speakers while the host reports 2 channels, so the format is refused
    // rather than one of the two being believed.
    EXPECT_FALSE(HostAudioFormat::fromHost(48000, 2, 0x7, Amio::SampleFloat32, error));
}

// ---- the export session over a recording client ----

class FakeClient final : public QuorvexPro::IClient {
public:
    int init(QuorvexPro::LogCallback) override { return 0; }
    int setScene(std::shared_ptr<QuorvexPro::SceneInfo> s) override {
        // Calls are kept as text in the order they arrive, so a test can compare a whole sequence
        // or just look at the last entry.
        calls.push_back("setScene " + s->name);
        return 0;
    }
    int open(const QuorvexPro::SessionRecord& r) override {
        // The record is stored before the result is returned, so it can be inspected after a
        // refused open as well.
        record = r;
        calls.push_back("open");
        return openResult;
    }
    int close(bool finalize) override {
        // The flag tells a finished file from a discarded one, and it is what most export tests
        // check last.
        calls.push_back(finalize ? "close true" : "close false");
        return closeResult;
    }
    int writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytes) override {
        EXPECT_EQ(track, 0);
        // The size and the count are taken before a write can fail, so a refused write is included
        // in both.
        largestWrite = std::max(largestWrite, bytes);
        ++writes;
        // The hook runs inside the write, after the count has gone up. It can therefore act while
        // a given step is still with the core: when writes is 3, the third step has arrived but
        // has not returned.
        if (onWrite) {
            onWrite();
        }
        // The limit applies to the total that the write would reach, and a write that passes it
        // stores nothing. With a limit of 40 and blocks of 32 bytes, the first gives 32 and
        // passes, the second would give 64 and returns -5.
        if (failAfterBytes && totalBytes() + bytes > *failAfterBytes) {
            return -5;
        }
        if (!keepBytes) {
            countedBytes += bytes;
            return 0;
        }
        // The byte count is per plane. Interleaved audio uses plane 0 alone, planar audio one
        // plane per channel, and the null planes are skipped.
        for (std::size_t p = 0; p < planeData.size(); ++p) {
            if (planes[p]) {
                planeData[p].insert(planeData[p].end(), planes[p], planes[p] + bytes);
            }
        }
        return 0;
    }
    int writeVideo(int, std::int64_t, const QuorvexPro::Planes&, const QuorvexPro::LineSizes&) override {
        // An audio export has no reason to send video, so such a call fails the running test at
        // once.
        ADD_FAILURE() << "video written";
        return -1;
    }
    void log(const std::string& line) override { logLines.push_back(line); }
    int event(const std::string& name, const QuorvexPro::EventParameters& parameters) override {
        std::string line = "event " + name;
        for (const auto& [key, value] : parameters) {
            line += " " + key + "=" + value;
        }
        calls.push_back(line);
        return 0;
    }
    // Null unless a test sets it; DialogFixture does, the export tests have no use for a store.
    std::shared_ptr<QuorvexPro::ISceneStore> sceneStore() override { return store; }
    void logError(const std::string& line) override { errorLines.push_back(line); }

    // Counts plane 0 alone. For interleaved audio that is all the data, for planar audio it is one
    // channel.
    std::size_t totalBytes() const { return planeData[0].size(); }

    std::vector<std::string> calls;
    std::vector<std::string> logLines;
    std::vector<std::string> errorLines;
    QuorvexPro::SessionRecord record;
    std::array<std::vector<std::uint8_t>, 8> planeData;
    // In bytes per plane, so a test converts StepFrames with the frame size of one buffer before
    // comparing.
    std::size_t largestWrite = 0;
    int writes = 0;
    std::function<void()> onWrite;
    // A long gap is only counted, not kept.
    bool keepBytes = true;
    std::size_t countedBytes = 0;
    // Returned by open and close. 0 is success; a test sets a negative number to play a refusal by
    // the core.
    int openResult = 0;
    int closeResult = 0;
    // No value means that writes are not limited.
    std::optional<std::size_t> failAfterBytes;
    std::shared_ptr<QuorvexPro::ISceneStore> store;
};

HostAudioFormat format(std::int32_t sampleFormat = Amio::SampleInt16, int channels = 2) {
    std::string error;
    // The result is dereferenced unchecked, so callers must pass a sample format and a channel
    // count that fromHost accepts. With mask 0 the layout follows from the channel count.
    return *HostAudioFormat::fromHost(48000, channels, 0, sampleFormat, error);
}

auto audioScene(const std::string& name = "AAC audio only (M4A)") {
    // The output refers to the encoder by its id "a" and names no video, which is what makes the
    // scene audio-only. The extension is "m4a" whatever name is passed, so a scene called "FLAC"
    // has it too.
    return std::make_shared<QuorvexPro::SceneInfo>(QuorvexPro::SceneInfo{
        name, {{"audioEncoder", {{"id", "a"}}}, {"output", {{"extension", "m4a"}, {"audio", "a"}}}}});
}

// Interleaved s16 stereo where both samples of frame n carry n + 1, so that every frame can be found again.
std::vector<std::int16_t> framesFrom(std::int64_t position, std::int64_t frames) {
    std::vector<std::int16_t> samples;
    for (std::int64_t i = 0; i < frames; ++i) {
        // The remainder keeps the value inside 16 bits, and adding 1 keeps it from being 0 at
        // positions from 0 on: frame 0 holds 1, frame 29999 holds 30000, frame 30000 holds 1
        // again. A zero in the output can then come only from inserted silence.
        samples.push_back(std::int16_t((position + i) % 30000 + 1));
        samples.push_back(std::int16_t((position + i) % 30000 + 1));
    }
    return samples;
}

struct Block {
    // Counted in frames from the start of the export. It can be negative or lie before the written
    // end; the session has to cope with both.
    std::int64_t position;
    std::int64_t frames;
};

struct OrderCase {
    const char* what;
    std::vector<Block> blocks;
    // The written end expected after the last block, which is also the length of the file in
    // frames.
    std::int64_t end;
    std::vector<std::pair<std::int64_t, std::int64_t>> silent; // [from, to)
    // The number of log lines expected about filled, trimmed or dropped blocks.
    int corrections;
};

TEST(AuditionExportSession, WritesStrictlyInOrder) {
    // The last row traced: 0..9 are written; the block at 20 leaves a gap, so 10..19 become
    // silence and the end is 30; the block at 25 loses its first five frames and moves the end to
    // 35; the block at 0 is dropped whole; the block at 35 fits and ends at 40. That makes three
    // corrections, one each for the gap, the overlap and the drop.
    const OrderCase cases[] = {
        {"contiguous", {{0, 100}, {100, 37}, {137, 1}}, 138, {}, 0},
        {"gap at the start", {{50, 10}}, 60, {{0, 50}}, 1},
        {"gap between", {{0, 10}, {30, 10}}, 40, {{10, 30}}, 1},
        {"overlap trimmed", {{0, 100}, {60, 100}}, 160, {}, 1},
        {"block wholly before", {{0, 100}, {20, 30}, {100, 5}}, 105, {}, 1},
        {"block ending at the written end", {{0, 100}, {90, 10}}, 100, {}, 1},
        {"negative position", {{-20, 50}}, 30, {}, 1},
        {"empty block", {{0, 10}, {500, 0}, {10, 10}}, 20, {}, 0},
        {"gap, overlap and drop", {{0, 10}, {20, 10}, {25, 10}, {0, 5}, {35, 5}}, 40, {{10, 20}}, 3},
    };
    for (const auto& c : cases) {
        // The client is created outside the inner scope so that its recordings can be read after
        // the session has been destroyed, including anything the destructor might add.
        auto client = std::make_shared<FakeClient>();
        std::string error;
        {
            ExportSession session(client, format(), "/out/a.m4a");
            ASSERT_TRUE(session.open(audioScene(), error)) << c.what;
            for (const auto& b : c.blocks) {
                // The samples carry their position on the timeline, not their index in the block,
                // so a block trimmed at the wrong place shows up as wrong values and not just as a
                // wrong length.
                const auto samples = framesFrom(b.position, b.frames);
                const void* buffers[] = {samples.data()};
                ASSERT_TRUE(session.write(b.position, b.frames, buffers, error)) << c.what;
            }
            EXPECT_EQ(session.writtenEnd(), c.end) << c.what;
            ASSERT_TRUE(session.finish(error)) << c.what;
        }
        const auto& bytes = client->planeData[0];
        // 4 bytes per frame: two channels of 16 bits, interleaved in plane 0.
        ASSERT_EQ(bytes.size(), std::size_t(c.end) * 4) << c.what;
        std::vector<std::int16_t> written(bytes.size() / 2);
        std::memcpy(written.data(), bytes.data(), bytes.size());
        for (std::int64_t frame = 0; frame < c.end; ++frame) {
            const bool silent = std::any_of(c.silent.begin(), c.silent.end(), [&](const auto& range) {
                return frame >= range.first && frame < range.second;
            });
            const std::int16_t expected = silent ? 0 : std::int16_t(frame % 30000 + 1);
            ASSERT_EQ(written[std::size_t(2 * frame)], expected) << c.what << " at frame " << frame;
            ASSERT_EQ(written[std::size_t(2 * frame + 1)], expected) << c.what << " at frame " << frame;
        }
        // The session's lines about the export as a whole begin with "Export" after the prefix;
        // the remaining prefixed lines are corrections. Rewording a correction so that it begins
        // with "Export" would break this count.
        const auto corrections =
            std::count_if(client->logLines.begin(), client->logLines.end(), [](const auto& line) {
                return line.starts_with("[Audition] ") && !line.starts_with("[Audition] Export");
            });
        EXPECT_EQ(corrections, c.corrections) << c.what;
        // A finished session must end with a finalizing close and nothing after it, so its
        // destructor must not close a second time.
        EXPECT_EQ(client->calls.back(), "close true") << c.what;
        EXPECT_TRUE(client->logLines.back().starts_with("[Audition] Export of \"/out/a.m4a\" finished"))
            << c.what;
    }
}

TEST(AuditionExportSession, SendsTheEventSceneAndRecordBeforeAnyAudio) {
    auto client = std::make_shared<FakeClient>();
    std::string error;
    ExportSession session(client, format(Amio::SampleFloat32Planar, 6), "/out/\xC3\xA9.m4a");
    ASSERT_TRUE(session.open(audioScene(), error));
    // The exact list matters: the core is told about the export, then given the scene, then
    // opened, and no audio has been sent by the time open returns.
    const std::vector<std::string> expected = {"event export dimension1=Adobe Audition",
                                               "setScene AAC audio only (M4A)", "open"};
    EXPECT_EQ(client->calls, expected);
    // at throws for a missing key and std::get for a value of another type, so these lines check
    // the types in the record as well as the values.
    EXPECT_EQ(std::get<std::string>(client->record.session.at("filename")), "/out/\xC3\xA9.m4a");
    ASSERT_EQ(client->record.tracks.size(), 1u);
    const auto& track = client->record.tracks[0];
    EXPECT_EQ(std::get<std::string>(track.at("type")), "audio");
    EXPECT_EQ(std::get<std::int64_t>(track.at("samplingrate")), 48000);
    EXPECT_EQ(std::get<std::int64_t>(track.at("channelcount")), 6);
    // The format was made without a mask, so "5.1" comes from the default for 6 channels.
    EXPECT_EQ(std::get<std::string>(track.at("channellayout")), "5.1");
    EXPECT_EQ(std::get<std::string>(track.at("format")), "fltp");

    // Planar blocks: each channel's plane advances past the trimmed frames on its own.
    std::vector<std::vector<float>> planes(6, std::vector<float>(20));
    for (int c = 0; c < 6; ++c) {
        // Sample i of channel c is c * 100 + i, so a value shows both its channel and its index in
        // the buffer.
        std::iota(planes[std::size_t(c)].begin(), planes[std::size_t(c)].end(), float(c * 100));
    }
    const void* buffers[6];
    for (int c = 0; c < 6; ++c) {
        buffers[c] = planes[std::size_t(c)].data();
    }
    // Both writes pass the same buffers. The first covers positions 0..9. The second covers 5..14,
    // of which 5..9 are skipped, so the five samples at index 5..9 are added and each plane ends
    // at 15 samples.
    ASSERT_TRUE(session.write(0, 10, buffers, error));
    ASSERT_TRUE(session.write(5, 10, buffers, error)); // frames 5..9 were written already
    for (int c = 0; c < 6; ++c) {
        const auto& bytes = client->planeData[std::size_t(c)];
        ASSERT_EQ(bytes.size(), 15u * 4);
        float values[15];
        std::memcpy(values, bytes.data(), bytes.size());
        EXPECT_EQ(values[9], float(c * 100 + 9));
        // Position 10 must come from index 5. A session that shortened the block but did not move
        // the pointers would deliver index 0 here, c * 100, instead of c * 100 + 5.
        EXPECT_EQ(values[10], float(c * 100 + 5)); // the block's own sixth frame follows
    }
}

TEST(AuditionExportSession, AHugeGapIsWrittenInBoundedChunks) {
    auto client = std::make_shared<FakeClient>();
    std::string error;
    ExportSession session(client, format(Amio::SampleFloat32, 2), "/out/a.m4a");
    ASSERT_TRUE(session.open(audioScene(), error));
    const std::vector<float> one(2, 0.5f);
    const void* buffers[] = {one.data()};
    // Ten seconds and 17 frames; the odd remainder makes the last piece of silence shorter than a
    // full step.
    const std::int64_t gap = 10 * 48000 + 17;
    ASSERT_TRUE(session.write(gap, 1, buffers, error));
    EXPECT_EQ(session.writtenEnd(), gap + 1);
    // 8 bytes per frame: two interleaved 32-bit floats. The one frame of real audio follows the
    // gap.
    EXPECT_EQ(client->totalBytes(), std::size_t(gap + 1) * 8);
    EXPECT_LE(client->largestWrite, std::size_t(ExportSession::StepFrames) * 8);
    const auto& bytes = client->planeData[0];
    // The last 8 bytes are the host's frame and are left out; before them every byte must be zero,
    // which is 0.0 in float samples.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end() - 8, [](std::uint8_t b) { return b == 0; }));
}

TEST(AuditionExportSession, ABlockWithoutItsBuffersIsRefusedBeforeAnyArithmetic) {
    const std::vector<float> frames(2 * 4800, 0.25f);
    const void* interleavedNull[] = {nullptr};
    // The first channel is valid on purpose: checking the first pointer alone would let this block
    // through.
    const void* planarOneNull[] = {frames.data(), nullptr};
    struct Case {
        const char* what;
        std::int32_t sampleFormat;
        const void* const* buffers;
    };
    // Each block overlaps what was written, so a plug-in that skips first would add to the null pointer.
    const Case cases[] = {
        {"no buffer list", Amio::SampleFloat32, nullptr},
        {"a null interleaved buffer", Amio::SampleFloat32, interleavedNull},
        {"a null second channel", Amio::SampleFloat32Planar, planarOneNull},
    };
    for (const auto& c : cases) {
        auto client = std::make_shared<FakeClient>();
        std::string error;
        ExportSession session(client, format(c.sampleFormat, 2), "/out/a.m4a");
        ASSERT_TRUE(session.open(audioScene(), error));
        // Two entries serve both layouts, since an interleaved format reads just the first. The
        // data holds 2 * 4800 floats, enough for an interleaved block and for either plane.
        const void* whole[] = {frames.data(), frames.data()};
        ASSERT_TRUE(session.write(0, 4800, whole, error)) << c.what;
        const std::size_t before = client->totalBytes();
        // takesBuffers gives the same verdict as write without writing, so a caller can ask before
        // handing the block over.
        EXPECT_FALSE(session.takesBuffers(2400, 4800, c.buffers, error)) << c.what;
        EXPECT_FALSE(session.write(2400, 4800, c.buffers, error)) << c.what;
        EXPECT_NE(error.find("without all of its"), std::string::npos) << error;
        EXPECT_EQ(client->totalBytes(), before) << c.what;
        // Only the block is refused: the export goes on and finishes.
        EXPECT_TRUE(session.write(2400, 4800, whole, error)) << c.what;
        // The good block starts at 2400 and has 4800 frames: the first 2400 overlap, the rest move
        // the end from 4800 to 7200.
        EXPECT_EQ(session.writtenEnd(), 7200) << c.what;
        EXPECT_TRUE(session.finish(error)) << c.what;
    }
}

TEST(AuditionExportSession, TheSilenceBeforeABlockIsBounded) {
    // 10 minutes at 48000 Hz are 28800000 samples. The limit applies to the length of the gap, not
    // to the position, and exactly the limit is still accepted.
    const std::int64_t limit = ExportSession::MaxGapSeconds * 48000;
    struct Case {
        const char* what;
        std::int64_t position;
        bool written;
        const char* asked; // in the text of a refusal
    };
    const Case cases[] = {
        {"at the limit", 1 + limit, true, ""},
        {"one sample past it", 2 + limit, false, "28800001 samples (10 minutes)"},
        {"10^12 ahead", 1000000000000, false, "999999999999 samples (5787 hours)"},
    };
    for (const auto& c : cases) {
        auto client = std::make_shared<FakeClient>();
        // At the limit the silence alone is more than 57 MB, so the bytes are counted and not
        // stored.
        client->keepBytes = false;
        std::string error;
        ExportSession session(client, format(Amio::SampleInt16, 1), "/out/a.wav");
        ASSERT_TRUE(session.open(audioScene(), error));
        const std::vector<std::int16_t> one(1, 7);
        const void* buffers[] = {one.data()};
        // The first sample moves the written end to 1, which is why the positions in the table are
        // 1 and 2 past the limit.
        ASSERT_TRUE(session.write(0, 1, buffers, error));
        EXPECT_EQ(session.write(c.position, 1, buffers, error), c.written) << c.what;
        if (c.written) {
            EXPECT_EQ(session.writtenEnd(), c.position + 1) << c.what;
            continue;
        }
        EXPECT_EQ(session.writtenEnd(), 1) << c.what; // not one sample of the gap was written
        EXPECT_NE(error.find(c.asked), std::string::npos) << error;
        EXPECT_NE(error.find("at most 10 minutes (28800000 samples at 48000 Hz)"), std::string::npos)
            << error;
        // This block would fit exactly at the written end, but a refused gap ends the export:
        // later writes and finish fail too, and the file is closed without being finalized.
        EXPECT_FALSE(session.write(1, 1, buffers, error)) << c.what;
        EXPECT_FALSE(session.finish(error)) << c.what;
        EXPECT_EQ(client->calls.back(), "close false") << c.what;
    }
}

TEST(AuditionExportSession, AStopIsSeenBetweenTwoStepsOfAGap) {
    auto client = std::make_shared<FakeClient>();
    client->keepBytes = false;
    std::string error;
    ExportSession session(client, format(Amio::SampleFloat32, 2), "/out/a.m4a");
    ASSERT_TRUE(session.open(audioScene(), error));
    // Another thread asks for the stop while the third step is with the core.
    client->onWrite = [&] {
        if (client->writes == 3) {
            session.requestStop();
        }
    };
    const std::vector<float> one(2, 0.5f);
    const void* buffers[] = {one.data()};
    // The gap would take 100 steps. The stop arrives during the third, which still completes and
    // counts, and the fourth is not sent. The error gives the position reached: 3 * 8192 = 24576.
    EXPECT_FALSE(session.write(100 * ExportSession::StepFrames, 1, buffers, error));
    EXPECT_EQ(client->writes, 3);
    EXPECT_EQ(session.writtenEnd(), 3 * ExportSession::StepFrames);
    EXPECT_NE(error.find("was aborted at sample 24576"), std::string::npos) << error;
    // The stop lasts: a later block fails without reaching the client, so the count stays at 3.
    EXPECT_FALSE(session.write(100 * ExportSession::StepFrames + 1, 1, buffers, error));
    EXPECT_EQ(client->writes, 3);
    session.abort();
    EXPECT_EQ(client->calls.back(), "close false");
}

TEST(AuditionExportSession, TheHostsOwnLongBlockGoesInStepsToo) {
    auto client = std::make_shared<FakeClient>();
    std::string error;
    ExportSession session(client, format(Amio::SampleFloat32Planar, 2), "/out/a.m4a");
    ASSERT_TRUE(session.open(audioScene(), error));
    // Two full steps and a rest of five frames, so three writes are expected.
    const std::int64_t frames = 2 * ExportSession::StepFrames + 5;
    std::vector<std::vector<float>> planes(2, std::vector<float>(std::size_t(frames)));
    for (auto& plane : planes) {
        // Channel 0 counts up from 0 and channel 1 runs from -frames to -1. The ranges do not
        // meet, so swapped planes or a pointer that was not advanced between steps would show.
        std::iota(plane.begin(), plane.end(), &plane == &planes[0] ? 0.0f : -float(frames));
    }
    const void* buffers[] = {planes[0].data(), planes[1].data()};
    ASSERT_TRUE(session.write(0, frames, buffers, error));
    EXPECT_EQ(client->writes, 3);
    // Planar floats take 4 bytes per frame in each plane, not 8 as in the interleaved test.
    EXPECT_EQ(client->largestWrite, std::size_t(ExportSession::StepFrames) * 4);
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(client->planeData[c].size(), std::size_t(frames) * 4);
        std::vector<float> written(static_cast<std::size_t>(frames));
        std::memcpy(written.data(), client->planeData[c].data(), client->planeData[c].size());
        EXPECT_EQ(written, planes[c]) << "channel " << c;
    }
}

TEST(AuditionExportSession, CorrectionLinesAreBoundedAndCountedInTheSummary) {
    auto client = std::make_shared<FakeClient>();
    std::string error;
    ExportSession session(client, format(), "/out/a.m4a");
    ASSERT_TRUE(session.open(audioScene(), error));
    const auto samples = framesFrom(0, 2);
    const void* buffers[] = {samples.data()};
    for (int i = 0; i < 200; ++i) {
        // Block i covers frames 3i and 3i + 1, so frame 3i + 2 is missing before the next block:
        // 200 blocks leave 199 gaps of one frame each.
        ASSERT_TRUE(session.write(std::int64_t(i) * 3, 2, buffers,
                                  error)); // a one-frame gap before each but the first
    }
    ASSERT_TRUE(session.finish(error));
    const auto prefixed = std::count_if(client->logLines.begin(), client->logLines.end(),
                                        [](const auto& line) { return line.starts_with("[Audition] "); });
    EXPECT_EQ(std::size_t(prefixed), client->logLines.size());
    // The 4 leaves room for the lines that are not corrections, such as the closing summary.
    EXPECT_LE(client->logLines.size(), std::size_t(ExportSession::MaxCorrectionLines + 4));
    // The summary must report all 199 gaps although most had no line of their own, so counting has
    // to go on after the limit on lines is reached.
    EXPECT_NE(client->logLines.back().find("199 gaps filled with 199 samples of silence"), std::string::npos)
        << client->logLines.back();
}

TEST(AuditionExportSession, AFailedWriteDiscardsTheFile) {
    auto client = std::make_shared<FakeClient>();
    // The first block of 8 frames takes 32 bytes and fits; the second would make 64 and fails with
    // -5.
    client->failAfterBytes = 40;
    std::string error;
    ExportSession session(client, format(), "/out/a.m4a");
    ASSERT_TRUE(session.open(audioScene(), error));
    const auto samples = framesFrom(0, 8);
    const void* buffers[] = {samples.data()};
    EXPECT_TRUE(session.write(0, 8, buffers, error));
    EXPECT_FALSE(session.write(8, 8, buffers, error));
    EXPECT_NE(error.find("(error -5)"), std::string::npos) << error;
    // The position is the start of the block that failed, which is also the end of what the core
    // accepted.
    EXPECT_NE(error.find("at sample 8"), std::string::npos) << error;
    // After a failed write the session takes no more audio, and finish must fail as well, because
    // the file has a hole that later blocks cannot repair.
    EXPECT_FALSE(session.write(16, 8, buffers, error));
    EXPECT_FALSE(session.finish(error));
    EXPECT_EQ(client->calls.back(), "close false");
    EXPECT_FALSE(client->errorLines.empty());
}

TEST(AuditionExportSession, AbortAndAForgottenSessionCloseWithoutFinishing) {
    auto client = std::make_shared<FakeClient>();
    std::string error;
    {
        ExportSession session(client, format(), "/out/a.m4a");
        ASSERT_TRUE(session.open(audioScene(), error));
        session.abort();
        // The second abort, and the destructor after it, must find the session already closed: the
        // count below allows one close.
        session.abort();
    }
    EXPECT_EQ(std::count(client->calls.begin(), client->calls.end(), "close false"), 1);
    {
        ExportSession session(client, format(), "/out/b.m4a");
        // Neither finish nor abort is called here, so the destructor has to discard the file. The
        // same client is used, so its count of discarding closes rises from 1 to 2.
        ASSERT_TRUE(session.open(audioScene(), error));
    }
    EXPECT_EQ(std::count(client->calls.begin(), client->calls.end(), "close false"), 2);
    EXPECT_EQ(std::count(client->calls.begin(), client->calls.end(), "close true"), 0);
}

TEST(AuditionExportSession, CoreRefusalsCarryTheErrorNumber) {
    auto client = std::make_shared<FakeClient>();
    client->openResult = -22;
    std::string error;
    ExportSession refused(client, format(), "/out/a.m4a");
    EXPECT_FALSE(refused.open(audioScene(), error));
    EXPECT_NE(error.find("(error -22)"), std::string::npos) << error;
    // The user is also told where the log files are, since the number alone explains little.
    EXPECT_NE(error.find("Log files are stored in "), std::string::npos) << error;

    client->openResult = 0;
    // The core accepts the session but fails to finalize it; finish must report that even though
    // no write went wrong.
    client->closeResult = -1;
    ExportSession unfinished(client, format(), "/out/b.m4a");
    ASSERT_TRUE(unfinished.open(audioScene(), error));
    EXPECT_FALSE(unfinished.finish(error));
    EXPECT_NE(error.find("could not finish"), std::string::npos) << error;
}

// ---- the settings dialog's model ----

class ListStore final : public QuorvexPro::ISceneStore {
public:
    int loadScenes(QuorvexPro::SceneList& list) override {
        // A failed load leaves the caller's list untouched, so a test can tell whether the old
        // list is kept.
        if (result == 0) {
            list = scenes;
        }
        return result;
    }
    // Tests change this between loads to play what the Designer would have saved.
    QuorvexPro::SceneList scenes;
    int result = 0;
};

auto videoScene(const std::string& name) {
    return std::make_shared<QuorvexPro::SceneInfo>(
        QuorvexPro::SceneInfo{name,
                              {{"videoEncoder", {{"id", "v"}}},
                               {"audioEncoder", {{"id", "a"}}},
                               {"output", {{"video", "v"}, {"audio", "a"}}}}});
}

struct DialogFixture {
    // The store holds one video scene and two audio-only ones, so an index in the dialog's list
    // differs from the index in the store: "FLAC" is 2 here and 1 in the dialog.
    DialogFixture() {
        store->scenes = {videoScene("H.264 MP4 (AAC)"), audioScene("AAC audio only (M4A)"),
                         audioScene("FLAC")};
        client->store = store;
    }
    SettingsDialogModel model() {
        // Both callbacks capture this fixture by pointer, so it must outlive the model it returns.
        return SettingsDialogModel(
            [this](std::string& error) {
                ++starts;
                if (!startError.empty()) {
                    error = startError;
                    // Both returns name the interface pointer explicitly, because a lambda without
                    // a declared return type needs the same type from each of its returns.
                    return std::shared_ptr<QuorvexPro::IClient>();
                }
                return std::shared_ptr<QuorvexPro::IClient>(client);
            },
            [this](const std::vector<std::string>& arguments, std::string& error) {
                // The arguments are recorded before the hook runs. The hook stands for what the
                // user does in the open Designer, so changes to the store are in place when the
                // call returns.
                designerRuns.push_back(arguments);
                if (onDesigner) {
                    onDesigner();
                }
                // An empty text means that the Designer ran; the error is then set to empty and
                // the result is true.
                error = designerError;
                return designerError.empty();
            },
            presenter);
    }

    std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
    std::shared_ptr<ListStore> store = std::make_shared<ListStore>();
    CapturingPresenter presenter;
    int starts = 0;
    std::string startError;
    std::string designerError;
    std::function<void()> onDesigner;
    std::vector<std::vector<std::string>> designerRuns;
};

TEST(AuditionSettingsDialog, OffersOnlyAudioOnlyScenesAndRestoresTheChoice) {
    DialogFixture f;
    auto model = f.model();
    // This scene is audio-only, but its name contains a NUL and could not be stored in the
    // settings text, so it must not be offered. The length 7 keeps the part behind the NUL.
    f.store->scenes.push_back(audioScene(std::string("Cut\0off", 7)));
    ASSERT_TRUE(model.load(*SettingsText::encode("FLAC")));
    EXPECT_EQ(model.sceneNames(), (std::vector<std::string>{"AAC audio only (M4A)", "FLAC"}));
    // The index refers to the filtered list, not to the store.
    EXPECT_EQ(model.selectedIndex(), 1);
    EXPECT_EQ(model.prompt(), "");
    model.select(0);
    EXPECT_EQ(model.settingsText(), SettingsText::encode("AAC audio only (M4A)"));
}

TEST(AuditionSettingsDialog, RefusedOrUnusableSettingsAskAgain) {
    // The first text holds the hex for "FLAC", a scene that exists, so the version alone causes
    // the refusal. A text that cannot be decoded gets the general prompt; one that names a scene
    // gets that name in the prompt, whether the scene is gone or carries video.
    const std::pair<std::string, std::string> cases[] = {
        {"QuorvexPro;v=2;scene=464c4143", "Choose the scene"},
        {"garbage", "Choose the scene"},
        {*SettingsText::encode("H.264 MP4 (AAC)"), "The scene \"H.264 MP4 (AAC)\" is not available"},
        {*SettingsText::encode("Removed"), "The scene \"Removed\" is not available"},
    };
    for (const auto& [stored, prompt] : cases) {
        DialogFixture f;
        auto model = f.model();
        // Loading succeeds although nothing is selected: a bad stored choice is a question for the
        // user, not an error.
        ASSERT_TRUE(model.load(stored));
        EXPECT_EQ(model.selectedIndex(), -1) << stored;
        EXPECT_FALSE(model.canAccept());
        EXPECT_FALSE(model.settingsText());
        EXPECT_TRUE(model.prompt().starts_with(prompt)) << model.prompt();
    }
}

TEST(AuditionSettingsDialog, TheDesignerRunsWithOrvantasArgumentsAndTheListIsReadAgain) {
    DialogFixture f;
    auto model = f.model();
    ASSERT_TRUE(model.load(*SettingsText::encode("FLAC")));
    // The hook stays set for both calls below, so "New one" is added twice and the list grows from
    // 2 to 4.
    f.onDesigner = [&] { f.store->scenes.push_back(audioScene("New one")); };
    model.newScene();
    model.editScene();
    // A new scene is started without arguments; editing passes "--" and then the name of the
    // selected scene.
    const std::vector<std::vector<std::string>> expected = {{}, {"--", "FLAC"}};
    EXPECT_EQ(f.designerRuns, expected);
    EXPECT_EQ(model.sceneNames().size(), 4u);
    // The choice survives the reload because "FLAC" is still in the list.
    EXPECT_EQ(model.selectedIndex(), 1);

    // The edited scene was renamed: no choice, and the dialog asks again.
    f.onDesigner = [&] { f.store->scenes[2] = audioScene("FLAC 2"); };
    model.editScene();
    EXPECT_EQ(model.selectedIndex(), -1);
    EXPECT_NE(model.prompt().find("\"FLAC\" is not available"), std::string::npos);

    // A store that cannot be read keeps the list; a Designer that does not start says so.
    f.store->result = -1;
    f.designerError = "Unable to start the Designer /x/Designer: No such file or directory.";
    model.newScene();
    EXPECT_EQ(model.sceneNames().size(), 4u);
    ASSERT_EQ(f.presenter.messages.size(), 1u);
    EXPECT_EQ(f.presenter.messages[0].text, f.designerError);
    // The core is started once, by load; the later readings use the same client.
    EXPECT_EQ(f.starts, 1);
}

TEST(AuditionSettingsDialog, AFailedCoreStartShowsTheStartersText) {
    DialogFixture f;
    f.startError =
        "Unable to start Quorvex Pro.\n\nThe Quorvex Pro core could not be created. Please reinstall "
        "Quorvex Pro.";
    auto model = f.model();
    EXPECT_FALSE(model.load(""));
    ASSERT_EQ(f.presenter.messages.size(), 1u);
    EXPECT_EQ(f.presenter.messages[0].title, "Quorvex Pro");
    EXPECT_EQ(f.presenter.messages[0].text, f.startError);
    EXPECT_EQ(f.presenter.messages[0].icon, Platform::MessageIcon::Error);
    // The text stays available from the model after the message has been shown.
    EXPECT_EQ(model.errorText(), f.startError);
}

TEST(AuditionSceneExtensionCache, ReadsTheScenesOnlyForANameNotSeenSinceTheLastReading) {
    SceneExtensionCache cache;
    QuorvexPro::SceneList scenes = {videoScene("Video"), audioScene("M4A"), audioScene("Later")};
    int readings = 0;
    bool readable = true;
    // An empty optional stands for a reading that failed, which differs from a list without
    // scenes. The counter goes up in both cases.
    const SceneExtensionCache::SceneReader read = [&]() -> std::optional<QuorvexPro::SceneList> {
        ++readings;
        return readable ? std::optional(scenes) : std::nullopt;
    };
    struct Ask {
        const char* name;
        const char* extension;
        int readings; // after the question
    };
    // The first question reads the list once and learns all three scenes, so "Video" is answered
    // without a reading although its answer is empty. "Gone" is unknown and causes the second
    // reading; not found there, it is remembered as missing, so asking again costs nothing.
    const Ask asked[] = {
        {"M4A", "m4a", 1}, {"Video", "", 1}, {"Later", "m4a", 1}, {"M4A", "m4a", 1},
        {"Gone", "", 2},   {"Gone", "", 2},  {"Video", "", 2},
    };
    for (const auto& ask : asked) {
        EXPECT_EQ(cache.extension(ask.name, read), ask.extension) << ask.name;
        EXPECT_EQ(readings, ask.readings) << ask.name;
    }
    // An export's or the dialog's reading replaces what was known, without a reading of its own.
    cache.update({audioScene("Gone"), videoScene("M4A")});
    EXPECT_EQ(cache.extension("Gone", read), "m4a");
    EXPECT_EQ(cache.extension("M4A", read), "");
    // "Later" was known before the update and is absent from the new list, yet it gets an empty
    // answer without a reading.
    EXPECT_EQ(cache.extension("Later", read), "");
    EXPECT_EQ(readings, 2);
    // A core that does not start is not asked again for the same name.
    readable = false;
    EXPECT_EQ(cache.extension("New", read), "");
    EXPECT_EQ(cache.extension("New", read), "");
    EXPECT_EQ(readings, 3);
    // Clearing drops what update supplied, so "Gone" needs a fourth reading. The reader's list
    // does not contain it, and the answer changes from "m4a" to empty.
    cache.clear();
    readable = true;
    EXPECT_EQ(cache.extension("Gone", read), "");
    EXPECT_EQ(readings, 4);
}

TEST(AuditionSceneCatalogue, AudioOnlyRuleAndExtension) {
    using QuorvexPro::SceneInfo;
    // An audio encoder alone is not enough: the rule looks at the outputs, and a scene without
    // any, or with an output that carries just video, does not count as audio-only.
    const auto noOutput = SceneInfo{"a", {{"audioEncoder", {{"id", "a"}}}}};
    const auto videoOutputOnly =
        SceneInfo{"b", {{"audioEncoder", {{"id", "a"}}}, {"output", {{"video", "v"}}}}};
    EXPECT_TRUE(SceneCatalogue::carriesAudioOnly(*audioScene()));
    EXPECT_FALSE(SceneCatalogue::carriesAudioOnly(*videoScene("v")));
    EXPECT_FALSE(SceneCatalogue::carriesAudioOnly(noOutput));
    EXPECT_FALSE(SceneCatalogue::carriesAudioOnly(videoOutputOnly));
    EXPECT_EQ(SceneCatalogue::firstOutputExtension(*audioScene()), "m4a");
    // The first output has a container but no extension, the second has an extension. The result
    // is "flac", so the container stands in for the missing extension before a later output is
    // considered.
    const auto byContainer = SceneInfo{"c",
                                       {{"output", {{"container", "flac"}, {"audio", "a"}}},
                                        {"output", {{"extension", "wav"}, {"audio", "a"}}}}};
    EXPECT_EQ(SceneCatalogue::firstOutputExtension(byContainer), "flac");
}

} // namespace

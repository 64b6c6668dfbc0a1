// QuorvexPro.amio as a host sees it: loaded, registered, handed the export's blocks with their positions, and
// its files read back. Each test runs in its own process, so each picks its own core.
#include "AmioInterface.h"
#include "ExportSession.h"
#include "KilledRunLeftovers.h"
#include "access/CoreMessages.h"
#include "ffmpeg/Handles.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDirectory.h"
#include "support/TestCores.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef AMIO_PLUGIN
#error "AMIO_PLUGIN must name the built plug-in"
#endif

namespace {

// Plays the host's part against the built plug-in: Host loads it, finds its one entry point and
// sends selector blocks through it, while the fixtures set the environment that decides which core
// gets started. The reference core writes real files, which are decoded and compared with
// signalAt, where the position alone tells what a sample must be. The recording core instead gives
// back the calls and bytes it received. An export runs as begin, writes, then one end or abort,
// tied together by the session handle that begin returns.
constexpr int Rate = 48000;
constexpr std::int64_t TenSeconds = 10 * Rate;
// 2400 samples at this rate.
constexpr double BeepSeconds = 0.05;

// Each helper starts from a zeroed block, fills in the fields a host would and sends it through
// call. The blocks only point at the caller's strings and buffers, so those have to live until the
// call returns.
class Host {
public:
    // RTLD_NOW resolves every function the plug-in needs at once, so a missing one shows here with
    // dlerror's text and not in the middle of a test. RTLD_LOCAL keeps its symbols from resolving
    // those of libraries loaded later.
    Host()
        : module(dlopen(AMIO_PLUGIN, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(module, nullptr) << dlerror();
        entry = module ? reinterpret_cast<Amio::EntryPoint>(dlsym(module, "AmioInterface")) : nullptr;
        EXPECT_NE(entry, nullptr);
    }
    // The plug-in stays loaded, as the core it loaded does.

    template <typename Block> std::int32_t call(std::int32_t selector, Block& block) {
        // The plug-in checks this size and refuses a block that is too small, so it is set here
        // from the block's own type. A test that wants a wrong size has to go through entry
        // directly.
        block.size = sizeof(Block);
        return entry(selector, &block);
    }

    // Asks for format 0, the zeroed index. The settings go as pointer and length, and the format's
    // name has to come back the same whatever the settings say, even when they name no usable
    // scene.
    std::string extension(const std::string& settings) {
        Amio::FormatInfoBlock info{};
        info.settings = settings.data();
        info.settingsLength = std::uint32_t(settings.size());
        EXPECT_EQ(call(Amio::SelectorFormatInfo, info), Amio::ResultOk);
        EXPECT_STREQ(info.name, "Quorvex Pro");
        return info.extension;
    }

    // The result comes back through a parameter because the returned block is needed too, for its
    // session and its error text. Its path and settings pointers may refer to temporaries of the
    // caller, so only those two fields are read after the call.
    Amio::ExportBeginBlock begin(const std::string& path, const std::string& settings, std::int32_t& result,
                                 std::int32_t sampleRate = Rate, std::int32_t channels = 2) {
        Amio::ExportBeginBlock block{};
        block.path = path.c_str();
        block.settings = settings.data();
        block.settingsLength = std::uint32_t(settings.size());
        block.sampleRate = sampleRate;
        block.channels = channels;
        block.sampleFormat = Amio::SampleFloat32;
        result = call(Amio::SelectorExportBegin, block);
        return block;
    }

    // For stereo only: 8192 floats are 4096 frames. Interleaved samples need a single buffer, so
    // the array of buffers has one entry.
    std::int32_t write(void* session, std::int64_t position, const std::vector<float>& interleaved) {
        const void* buffers[] = {interleaved.data()};
        return write(session, position, std::int32_t(interleaved.size() / 2), buffers);
    }

    // The general form, for other channel counts and for deliberately missing buffers. The error
    // text is copied out because the block ends with this call.
    std::int32_t write(void* session, std::int64_t position, std::int32_t frames, const void* const* buffers,
                       std::string* errorText = nullptr) {
        Amio::ExportWriteBlock block{};
        block.session = session;
        block.position = position;
        block.frames = frames;
        block.buffers = buffers;
        const std::int32_t result = call(Amio::SelectorExportWrite, block);
        if (errorText) {
            *errorText = block.errorText;
        }
        return result;
    }

    // Finishing and aborting take the same block and differ only in the selector; either one ends
    // the session, and its handle is refused from then on.
    std::int32_t end(void* session, bool finish) {
        Amio::ExportEndBlock block{};
        block.session = session;
        return call(finish ? Amio::SelectorExportEnd : Amio::SelectorExportAbort, block);
    }

    void* module = nullptr;
    Amio::EntryPoint entry = nullptr;
};

// Writes the scene's name as two hex digits per byte, so "Gone" becomes 476f6e65. Taking the bytes
// as unsigned matters for names in UTF-8: a signed 0xC3 would be negative and index before the
// digits.
std::string settingsFor(const std::string& name) {
    std::string text = "QuorvexPro;v=1;scene=";
    for (const unsigned char c : name) {
        const char* digits = "0123456789abcdef";
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Stereo float: a quiet 200 Hz bed and, at every whole second, a loud 1 kHz beep of 50 ms.
float signalAt(std::int64_t frame) {
    // The beep's phase counts from the start of its second, so every beep has the same shape. It
    // runs 50 full cycles and the bed has done 10 by then, so both are at zero where one takes
    // over from the other and the signal has no jump there.
    const double t = double(frame) / Rate;
    const double intoSecond = t - std::floor(t);
    if (intoSecond < BeepSeconds) {
        return float(0.8 * std::sin(2 * M_PI * 1000 * intoSecond));
    }
    return float(0.1 * std::sin(2 * M_PI * 200 * t));
}

// Each value is pushed twice, once for the left and once for the right channel. As the samples
// depend only on their absolute position, two blocks that overlap agree on the part they share.
std::vector<float> blockAt(std::int64_t position, std::int64_t frames) {
    std::vector<float> samples;
    for (std::int64_t i = 0; i < frames; ++i) {
        samples.push_back(signalAt(position + i));
        samples.push_back(signalAt(position + i));
    }
    return samples;
}

// Both fields count sample frames, not single floats; position is measured from the start of the
// export.
struct HostBlock {
    std::int64_t position;
    std::int64_t frames;
};

// Ten seconds in blocks of varying sizes as a host renders them, with a 30 ms gap at 2.5 s, a 2 s gap from
// 4.1 s and a block that starts 50 ms early at 7.3 s.
std::vector<HostBlock> hostBlocks() {
    // Seven sizes taken in turn, so block edges fall at irregular places. The last block is cut to
    // end exactly at ten seconds.
    const std::int64_t sizes[] = {4096, 1024, 8191, 512, 3000, 16384, 777};
    // Milliseconds to frames: 2500 becomes 120000.
    const auto at = [](std::int64_t milliseconds) { return milliseconds * Rate / 1000; };
    const std::int64_t gap30From = at(2500), gap30To = at(2530);
    const std::int64_t gap2From = at(4100), gap2To = at(6100);
    const std::int64_t overlapAt = at(7300), overlap = at(50);
    std::vector<HostBlock> blocks;
    std::int64_t position = 0;
    bool overlapped = false;
    for (std::size_t i = 0; position < TenSeconds; ++i) {
        std::int64_t frames = std::min(sizes[i % 7], TenSeconds - position);
        // The block that starts early runs on past the written end, as a host's next block would.
        for (const std::int64_t boundary : {gap30From, gap2From, overlapped ? TenSeconds : overlapAt}) {
            // Cuts a block that would run across a boundary so that it ends exactly on it. The
            // 27th block starts at 118775 and would be 16384 long; the gap at 120000 cuts it to
            // 1225.
            if (position < boundary && position + frames > boundary) {
                frames = boundary - position;
            }
        }
        blocks.push_back({position, frames});
        position += frames;
        // The jumps compare for equality, which works because the cut above makes a block end
        // exactly on each boundary. From 120000 the position goes to 121440, and from 196800 to
        // 292800.
        if (position == gap30From) {
            position = gap30To;
        } else if (position == gap2From) {
            position = gap2To;
        } else if (position == overlapAt && !overlapped) {
            // Steps back from 350400 to 348000, so the next block repeats 2400 frames. The flag
            // then removes this boundary; without it the position would step back each time it got
            // here and the loop would not end.
            position -= overlap;
            overlapped = true;
        }
    }
    return blocks;
}

// The same half-open ranges that hostBlocks leaves out: the samples at 2.53 s and 6.1 s are the
// host's again.
bool inGap(double seconds) {
    return (seconds >= 2.5 && seconds < 2.53) || (seconds >= 4.1 && seconds < 6.1);
}

// Channel 0 of the file's audio, decoded with the encoder's delay removed.
std::vector<float> decodeFirstChannel(const std::filesystem::path& path) {
    std::vector<float> samples;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.string().c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return samples;
    }
    FFmpeg::InputFormat input(raw);
    EXPECT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    EXPECT_GE(stream, 0);
    if (stream < 0) {
        return samples;
    }
    const AVCodecParameters* parameters = input->streams[stream]->codecpar;
    FFmpeg::CodecContext decoder(avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id)));
    EXPECT_GE(avcodec_parameters_to_context(decoder.get(), parameters), 0);
    EXPECT_GE(avcodec_open2(decoder.get(), decoder->codec, nullptr), 0);
    FFmpeg::Packet packet(av_packet_alloc());
    FFmpeg::Frame frame(av_frame_alloc());
    // One packet may yield no frame or several, so frames are taken until the decoder has none
    // left. The format is planar, so the first data pointer holds channel 0 alone, nb_samples
    // floats long.
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            EXPECT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
            const auto* channel = reinterpret_cast<const float*>(frame->extended_data[0]);
            samples.insert(samples.end(), channel, channel + frame->nb_samples);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            // Taking out every finished frame after each packet keeps the decoder ready to accept
            // the next one.
            EXPECT_GE(avcodec_send_packet(decoder.get(), packet.get()), 0);
            drain();
        }
        av_packet_unref(packet.get());
    }
    // The null packet tells the decoder that the input has ended, so it hands out the frames it
    // still holds; without it the end of the audio could be missing.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return samples;
}

// The end is clamped to the samples there are, and an empty range gives 0. The bed alone measures
// about 0.07, which is 0.1 divided by the square root of 2, and silence measures 0.
double rms(const std::vector<float>& samples, double fromSeconds, double toSeconds) {
    const auto from = std::size_t(fromSeconds * Rate),
               to = std::min(samples.size(), std::size_t(toSeconds * Rate));
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// How far the decoded samples stray from what the host gave for the same positions.
double rmsError(const std::vector<float>& samples, double fromSeconds, double toSeconds) {
    // Compares by index, so a shift in time counts as an error just as a wrong level does. An
    // empty range gives 1, far above the limit the test allows, so missing audio fails instead of
    // passing as a perfect match.
    const auto from = std::size_t(fromSeconds * Rate),
               to = std::min(samples.size(), std::size_t(toSeconds * Rate));
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double difference = double(samples[i]) - signalAt(std::int64_t(i));
        sum += difference * difference;
    }
    return to > from ? std::sqrt(sum / double(to - from)) : 1;
}

// The first sample from `fromSeconds` on that is louder than the bed can be.
double firstLoudSample(const std::vector<float>& samples, double fromSeconds, double toSeconds) {
    // The start is clamped to 0 because the search around second 0 begins at -0.04 s, which an
    // unsigned index cannot hold. The threshold of 0.4 lies between the bed's peak of 0.1 and the
    // beep's of 0.8.
    for (auto i = std::size_t(std::max(0.0, fromSeconds) * Rate);
         i < std::min(samples.size(), std::size_t(toSeconds * Rate)); ++i) {
        if (std::fabs(samples[i]) > 0.4f) {
            return double(i) / Rate;
        }
    }
    // Too far from every second the test looks at, so a missing beep fails the comparison that
    // follows.
    return -1;
}

// Gives each test a fresh data folder holding the reference core's scenes, with the environment
// pointing at it. SetUp runs after the members are built, so the plug-in is already loaded by
// then, but no selector has been called yet.
class ReferenceCoreHost : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data / "QuorvexPro");
        std::filesystem::copy_file(REFCORE_PRESETS, data / "QuorvexPro" / "scenes.json");
    }

    // The order of the members matters: the folder must exist before its path goes into the
    // environment, and both variables are set before Host loads the plug-in. Destruction runs the
    // other way round.
    TempDirectory data;
    ScopedEnvironment localData{"LOCALAPPDATA", data.path().string()};
    ScopedCoreHome home{REFCORE_HOME};
    Host host;
};

// Only an audio-only scene has an extension to offer. A video scene and settings that are not
// valid hex both give an empty one, while the call itself still succeeds. Index 1 lies past the
// single format and is refused.
TEST_F(ReferenceCoreHost, RegistersOneAudioFormatWithTheSceneExtension) {
    Amio::StartupBlock startup{};
    startup.hostInterfaceVersion = Amio::InterfaceVersion;
    ASSERT_EQ(host.call(Amio::SelectorStartup, startup), Amio::ResultOk);
    EXPECT_EQ(startup.formatCount, 1);
    EXPECT_EQ(startup.pluginInterfaceVersion, Amio::InterfaceVersion);
    EXPECT_EQ(host.extension(settingsFor("AAC audio only (M4A)")), "m4a");
    EXPECT_EQ(host.extension(settingsFor("H.264 MP4 (AAC)")), "");
    EXPECT_EQ(host.extension("QuorvexPro;v=1;scene=zz"), "");
    Amio::FormatInfoBlock second{};
    second.index = 1;
    EXPECT_EQ(host.call(Amio::SelectorFormatInfo, second), Amio::ResultBadParameter);
}

// The host leaves holes and repeats a stretch, yet the file must keep each sample at its own
// position, with silence in the holes. Length, beep onsets, silence and sample error are checked
// in turn, since each catches a different kind of slip.
TEST_F(ReferenceCoreHost, ExportsTenSecondsWithGapsAndAnOverlap) {
    const auto file = data / "export é.m4a";
    std::int32_t result = 0;
    auto begun = host.begin(file.string(), settingsFor("AAC audio only (M4A)"), result);
    ASSERT_EQ(result, Amio::ResultOk) << begun.errorText;
    const auto blocks = hostBlocks();
    for (const auto& block : blocks) {
        ASSERT_EQ(host.write(begun.session, block.position, blockAt(block.position, block.frames)),
                  Amio::ResultOk);
    }
    ASSERT_EQ(host.end(begun.session, true), Amio::ResultOk);
    EXPECT_EQ(host.end(begun.session, true), Amio::ResultBadParameter); // the session ended

    const auto samples = decodeFirstChannel(file);
    const std::int64_t lastEnd = blocks.back().position + blocks.back().frames;
    ASSERT_EQ(lastEnd, TenSeconds);
    // AAC codes whole frames of 1024 samples; the container gives the rest back.
    EXPECT_GE(std::int64_t(samples.size()), lastEnd);
    // 480000 samples fill 468.75 AAC frames, so 469 of them, or 480256 samples, still pass, while
    // a whole frame too many does not.
    EXPECT_LT(std::int64_t(samples.size()), lastEnd + 1024);
    for (int second = 0; second < 10; ++second) {
        // Holds for the beeps at 5 s and 6 s, which fall into the long gap and must be silent. The
        // 5 ms left out on either side keeps the edges of the stretch out of the measurement.
        if (inGap(second) || inGap(second + BeepSeconds)) {
            EXPECT_LT(rms(samples, second + 0.005, second + BeepSeconds - 0.005), 0.01) << "beep " << second;
            continue;
        }
        // The beep passes the threshold about 5 samples, or 0.1 ms, into the second, well within
        // the 2 ms allowed. Searching from 40 ms before catches an early beep as well as a late
        // one.
        const double onset = firstLoudSample(samples, second - 0.04, second + 0.04);
        EXPECT_NEAR(onset, second, 0.002) << "beep " << second;
    }
    // Measured a little inside each gap, because a lossy codec smears the sound at its edges.
    EXPECT_LT(rms(samples, 2.505, 2.525), 0.01);
    EXPECT_LT(rms(samples, 4.11, 6.09), 0.005);
    EXPECT_GT(rms(samples, 3.2, 3.8), 0.05); // the bed is there outside the gaps
    // Every sample outside the gaps is the host's sample for that position: written twice, the overlap would
    // have moved what follows it.
    const std::pair<double, double> windows[] = {{0.1, 0.9}, {1.1, 2.45}, {2.6, 3.9}, {6.2, 7.2},
                                                 {7.2, 7.4}, {7.4, 7.9},  {8.1, 9.9}};
    // The window from 7.2 to 7.4 s spans the 50 ms that arrive twice, and the two after it would
    // show a shift that the overlap left behind.
    for (const auto& [from, to] : windows) {
        EXPECT_LT(rmsError(samples, from, to), 0.01) << from << " to " << to << " s";
    }
}

// An abort is a success for the host, not an error, and it must leave nothing at all behind,
// whatever its name. The export gets a folder of its own because the data folder already holds the
// scenes and would not be empty.
TEST_F(ReferenceCoreHost, AbortHalfwayLeavesNoFile) {
    const auto folder = data / "out";
    std::filesystem::create_directories(folder);
    std::int32_t result = 0;
    auto begun = host.begin((folder / "aborted.m4a").string(), settingsFor("AAC audio only (M4A)"), result);
    ASSERT_EQ(result, Amio::ResultOk) << begun.errorText;
    for (std::int64_t position = 0; position < 5 * Rate; position += 4096) {
        ASSERT_EQ(host.write(begun.session, position, blockAt(position, 4096)), Amio::ResultOk);
    }
    ASSERT_EQ(host.end(begun.session, false), Amio::ResultOk);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// The host died with the project open; the next export into the folder clears what it left, and only that.
TEST_F(ReferenceCoreHost, TheNextExportIntoAFolderClearsTheLeftoversOfAKilledOne) {
    const auto folder = data / "out";
    std::filesystem::create_directories(folder);
    const KilledRunLeftovers leftovers(folder, "m4a");
    std::int32_t result = 0;
    auto begun = host.begin((folder / "next.m4a").string(), settingsFor("AAC audio only (M4A)"), result);
    ASSERT_EQ(result, Amio::ResultOk) << begun.errorText;
    // Cleared before the export's session opens, not when it ends.
    leftovers.expectOnlyLeftoversCleared();
    ASSERT_EQ(host.write(begun.session, 0, blockAt(0, 4096)), Amio::ResultOk);
    ASSERT_EQ(host.end(begun.session, true), Amio::ResultOk);
    EXPECT_TRUE(std::filesystem::exists(folder / "next.m4a"));
    // Checked again after the end, so that finishing the export is held to the same rule as
    // starting it.
    leftovers.expectOnlyLeftoversCleared();
}

// Each client of the reference core writes a log file of its own.
TEST_F(ReferenceCoreHost, FormatInfoStartsNoCoreClientPerCall) {
    const auto logs = data / "QuorvexPro" / "logs";
    // With the error code, a log folder that does not exist yet gives the end iterator, so it
    // counts as 0 files and does not throw.
    const auto logFiles = [&] {
        std::error_code error;
        return std::distance(std::filesystem::directory_iterator(logs, error),
                             std::filesystem::directory_iterator());
    };
    const std::pair<std::string, std::string> asked[] = {
        {settingsFor("AAC audio only (M4A)"), "m4a"},
        {settingsFor("H.264 MP4 (AAC)"), ""},
        {settingsFor("Gone"), ""},
        {"QuorvexPro;v=1;scene=zz", ""},
        {"", ""},
    };
    // Asks for each of the five settings ten times, mixing known, unknown and malformed ones. A
    // client per call would leave far more log files than the two allowed.
    for (int i = 0; i < 50; ++i) {
        const auto& [settings, extension] = asked[i % std::size(asked)];
        EXPECT_EQ(host.extension(settings), extension) << settings;
    }
    // One reading of the scenes, and one more for the name it did not know.
    EXPECT_LE(logFiles(), 2);
    std::int32_t result = 0;
    auto begun = host.begin((data / "one.m4a").string(), settingsFor("AAC audio only (M4A)"), result);
    ASSERT_EQ(result, Amio::ResultOk) << begun.errorText;
    EXPECT_EQ(host.end(begun.session, false), Amio::ResultOk);
    // The export may add one client, and so one log file, to the two from before.
    EXPECT_LE(logFiles(), 3);
}

// Ten minutes of 5.1 silence at 96 kHz cost the AAC encoder many seconds; an abort from the host's other
// thread ends them at once.
TEST_F(ReferenceCoreHost, AbortFromAnotherThreadStopsAFarGap) {
    // Needs a write that is still busy when the abort arrives, so the rate, the channel count and
    // the gap are chosen to make the silence slow to encode.
    constexpr int FarRate = 96000;
    constexpr int Channels = 6;
    constexpr std::int32_t Frames = 4800;
    const auto folder = data / "out";
    std::filesystem::create_directories(folder);
    std::int32_t result = 0;
    auto begun = host.begin((folder / "far.m4a").string(), settingsFor("AAC audio only (M4A)"), result,
                            FarRate, Channels);
    ASSERT_EQ(result, Amio::ResultOk) << begun.errorText;
    const std::vector<float> samples(std::size_t(Frames * Channels), 0.25f);
    const void* buffers[] = {samples.data()};
    ASSERT_EQ(host.write(begun.session, 0, Frames, buffers), Amio::ResultOk);

    // The first block ends at frame 4800, so this position leaves a gap of exactly MaxGapSeconds.
    const std::int64_t farthest = Frames + ExportSession::MaxGapSeconds * FarRate;
    std::int32_t writeResult = Amio::ResultOk;
    std::string writeError;
    std::chrono::steady_clock::time_point returned;
    // The writer's results go into variables of the test, which reads them only after join; until
    // then they belong to the writer.
    std::thread writer([&] {
        writeResult = host.write(begun.session, farthest, Frames, buffers, &writeError);
        returned = std::chrono::steady_clock::now();
    });
    // Gives the writer time to get into the gap, so the abort meets a write in progress and not
    // one that has yet to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto aborted = std::chrono::steady_clock::now();
    EXPECT_EQ(host.end(begun.session, false), Amio::ResultOk);
    const auto abortReturned = std::chrono::steady_clock::now();
    writer.join();

    // ResultFailed with this text shows that the write had got hold of the session and was cut
    // short. The same handle after the abort is merely a bad parameter.
    EXPECT_EQ(writeResult, Amio::ResultFailed);
    EXPECT_NE(writeError.find("was aborted at sample"), std::string::npos) << writeError;
    // Generous bounds for a loaded machine: the gap alone takes more than ten seconds.
    EXPECT_LT(abortReturned - aborted, std::chrono::seconds(3));
    EXPECT_LT(returned - aborted, std::chrono::seconds(3));
    EXPECT_EQ(host.write(begun.session, farthest, Frames, buffers), Amio::ResultBadParameter);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A refused begin has to give a reason, a null session and no file. A scene that does not exist is
// refused in the same words as a video scene, and empty settings count as no choice. Only the
// start of the text is compared, so more may follow it.
TEST_F(ReferenceCoreHost, AVideoSceneOrNoSceneIsNotExported) {
    const std::pair<std::string, std::string> cases[] = {
        {settingsFor("H.264 MP4 (AAC)"), "The scene \"H.264 MP4 (AAC)\" is not an audio-only scene"},
        {settingsFor("Gone"), "The scene \"Gone\" is not an audio-only scene"},
        {"QuorvexPro;v=1;scene=", "No scene is chosen"},
        {"", "No scene is chosen"},
    };
    for (const auto& [settings, text] : cases) {
        std::int32_t result = 0;
        auto begun = host.begin((data / "x.m4a").string(), settings, result);
        EXPECT_EQ(result, Amio::ResultFailed);
        EXPECT_EQ(begun.session, nullptr);
        EXPECT_TRUE(std::string(begun.errorText).starts_with(text)) << begun.errorText;
    }
    EXPECT_FALSE(std::filesystem::exists(data / "x.m4a"));
}

// Two cores that fail at different stages, one after the other in one process: the first cannot be
// loaded, the second loads but its init fails. The inner blocks end the first core home before the
// second is set, and each failure must come back with its own text.
TEST(AuditionHostStart, AFailedStartGivesTheStartersText) {
    TempDirectory data;
    ScopedEnvironment localData{"LOCALAPPDATA", data.path().string()};
    Host host;
    std::int32_t result = 0;
    {
        ScopedCoreHome home{testCoreHome("missing")};
        auto begun = host.begin((data / "x.m4a").string(), settingsFor("Voice"), result);
        EXPECT_EQ(result, Amio::ResultFailed);
        EXPECT_TRUE(std::string(begun.errorText)
                        .starts_with(CoreAccess::Messages::missingDependencies("Adobe Audition") +
                                     "\n\n(boost::dll::shared_library::load() failed"))
            << begun.errorText;
    }
    {
        // The failed load kept no factory, so the next attempt loads again.
        ScopedCoreHome home{testCoreHome("initfails")};
        auto begun = host.begin((data / "x.m4a").string(), settingsFor("Voice"), result);
        EXPECT_EQ(result, Amio::ResultFailed);
        EXPECT_EQ(std::string(begun.errorText), std::string(CoreAccess::Messages::AmioInitFailed) +
                                                    (data / "QuorvexPro" / "logs").string() + ".");
    }
}

// The recording core keeps every call and every byte, so the whole selector sequence can be checked exactly.
class RecordingCoreHost : public testing::Test {
protected:
    // RTLD_NOLOAD only finds a library that is already in the process, so this reads the very core
    // the plug-in started, not a second copy with an empty record. It therefore has to come after
    // a selector that starts the core.
    std::string calls() {
        void* core = dlopen(RECORDING_CORE, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(core, nullptr);
        using Calls = const char*();
        return core ? reinterpret_cast<Calls*>(dlsym(core, "recordedCalls"))() : "";
    }
    // Copies the bytes into floats, so the result is a snapshot that later writes do not change.
    // The core gives its size in bytes, hence the division.
    std::vector<float> audio() {
        void* core = dlopen(RECORDING_CORE, RTLD_NOW | RTLD_NOLOAD);
        using Audio = const std::uint8_t*(std::size_t*);
        std::size_t bytes = 0;
        const auto* data = reinterpret_cast<Audio*>(dlsym(core, "recordedAudio"))(&bytes);
        std::vector<float> samples(bytes / sizeof(float));
        std::memcpy(samples.data(), data, samples.size() * sizeof(float));
        return samples;
    }

    // Set before the plug-in is loaded, as in the other fixture.
    ScopedCoreHome home{RECORDING_CORE_HOME};
    Host host;
};

// Follows the plug-in from startup to a finished export and compares both the samples and the full
// list of calls the core saw, so one call too many or out of order fails as well.
TEST_F(RecordingCoreHost, TheWholeSelectorSequence) {
    Amio::StartupBlock startup{};
    ASSERT_EQ(host.call(Amio::SelectorStartup, startup), Amio::ResultOk);
    EXPECT_EQ(host.extension(settingsFor("Voice (M4A)")), "m4a");
    // The accented letters are two UTF-8 bytes each and travel as c3a9, so this also shows that
    // such a name survives the settings text.
    EXPECT_EQ(host.extension(settingsFor("Archiv \xC3\xA9t\xC3\xA9 (FLAC)")), "flac");
    EXPECT_EQ(host.extension(settingsFor("Talk video")), "");

    Amio::SettingsDialogBlock dialog{};
    std::vector<char> settings(Amio::SettingsTextCapacity);
    dialog.newSettings = settings.data();
    dialog.newSettingsCapacity = std::uint32_t(settings.size());
    EXPECT_EQ(host.call(Amio::SelectorSettingsDialog, dialog), Amio::ResultUnsupported); // no dialog on Linux

    std::int32_t result = 0;
    auto begun = host.begin("/exports/voice.m4a", settingsFor("Voice (M4A)"), result);
    ASSERT_EQ(result, Amio::ResultOk) << begun.errorText;
    // The written end moves 1000, 2000, 2200, 2200, 2500: the second block leaves 500 samples to
    // fill, the third repeats 200 and adds 200, the fourth lies wholly before the end and is
    // dropped, and the last one joins on exactly.
    const HostBlock blocks[] = {{0, 1000}, {1500, 500}, {1800, 400}, {100, 50}, {2200, 300}};
    for (const auto& block : blocks) {
        ASSERT_EQ(host.write(begun.session, block.position, blockAt(block.position, block.frames)),
                  Amio::ResultOk);
    }
    ASSERT_EQ(host.end(begun.session, true), Amio::ResultOk);

    const auto written = audio();
    // 2500 frames of two channels: the silence is counted, the repeated and dropped samples are
    // not.
    ASSERT_EQ(written.size(), 2500u * 2);
    for (std::size_t frame = 0; frame < 2500; ++frame) {
        // Compared for equality, not within a tolerance, because no codec stands between the
        // host's floats and this core.
        const float expected = frame >= 1000 && frame < 1500 ? 0.0f : signalAt(std::int64_t(frame));
        ASSERT_EQ(written[2 * frame], expected) << frame;
        ASSERT_EQ(written[2 * frame + 1], expected) << frame;
    }
    // One client for the format's extensions, however often they are asked for, and one for the export.
    const std::string expectedCalls =
        "init\n"
        "event startup dimension1=Adobe Audition\n"
        "init\n"
        "event export dimension1=Adobe Audition\n"
        "setScene Voice (M4A)\n"
        "open filename=/exports/voice.m4a | channelcount=2 channellayout=stereo "
        "format=flt samplingrate=48000 type=audio\n"
        "close true\n"
        "log [Audition] Export of \"/exports/voice.m4a\" finished: 2500 samples in 5 "
        "blocks; 1 gaps filled with 500 samples of silence; 1 overlapping blocks "
        "trimmed by 200 samples; 1 blocks before the written end dropped (50 "
        "samples)\n";
    EXPECT_EQ(calls(), expectedCalls);
}

TEST_F(RecordingCoreHost, BlocksTheExportCannotTake) {
    std::int32_t result = 0;
    auto begun = host.begin("/exports/blocks.m4a", settingsFor("Voice (M4A)"), result);
    ASSERT_EQ(result, Amio::ResultOk) << begun.errorText;
    ASSERT_EQ(host.write(begun.session, 0, blockAt(0, 4800)), Amio::ResultOk);
    // A block over what was written, without its buffer: refused before the skip is added to it.
    const void* none[] = {nullptr};
    std::string error;
    // The block starts 2400 frames before the written end, so its first half would be skipped. A
    // null pointer moved on by that skip would no longer look null, which is why the check has to
    // come first.
    EXPECT_EQ(host.write(begun.session, 2400, 4800, none, &error), Amio::ResultBadParameter);
    EXPECT_NE(error.find("without all of its 1 audio buffers"), std::string::npos) << error;
    // The whole array of buffers may be missing too, not just an entry in it.
    EXPECT_EQ(host.write(begun.session, 2400, 4800, nullptr), Amio::ResultBadParameter);
    // Still the first block alone, so the refused ones left nothing with the core.
    EXPECT_EQ(audio().size(), 4800u * 2);
    // The export goes on after a refused block; a block 10^12 samples ahead ends it without one sample of
    // its gap.
    ASSERT_EQ(host.write(begun.session, 2400, blockAt(2400, 4800)), Amio::ResultOk);
    const auto far = blockAt(0, 10);
    const void* buffers[] = {far.data()};
    // The written end is at 7200 by now, so the gap is 10^12 - 7200 = 999999992800 samples, which
    // at 48000 a second is 5787 hours.
    EXPECT_EQ(host.write(begun.session, 1000000000000, 10, buffers, &error), Amio::ResultFailed);
    EXPECT_NE(error.find("999999992800 samples (5787 hours)"), std::string::npos) << error;
    EXPECT_EQ(audio().size(), 7200u * 2);
    // Once a write has failed, even an end that asks to finish reports failure, and the core's
    // session is closed with false.
    EXPECT_EQ(host.end(begun.session, true), Amio::ResultFailed);
    EXPECT_NE(calls().find("close false\n"), std::string::npos);
}

// An ended export's handle is refused for the life of the process, and never names a later export.
TEST_F(RecordingCoreHost, AStaleHandleNeverReachesALaterExport) {
    constexpr int Rounds = 200;
    std::set<void*> handles;
    std::size_t expectedBytes = 0;
    void* previous = nullptr;
    for (int round = 0; round < Rounds; ++round) {
        std::int32_t result = 0;
        auto begun = host.begin("/exports/round.m4a", settingsFor("Voice (M4A)"), result);
        ASSERT_EQ(result, Amio::ResultOk) << begun.errorText;
        // The insert reports false for a value already in the set, so this fails as soon as a
        // handle is given out twice.
        ASSERT_TRUE(handles.insert(begun.session).second) << "round " << round;
        ASSERT_EQ(host.write(begun.session, 0, blockAt(0, 100)), Amio::ResultOk);
        expectedBytes += 100 * 2 * sizeof(float);
        // The last round's handle, late: refused, and nothing reaches this round's export.
        if (previous) {
            // The late block is much larger than the 100 frames of a round, so it would show
            // clearly in the byte count if it reached the running export.
            ASSERT_EQ(host.write(previous, 100, blockAt(100, 9500)), Amio::ResultBadParameter);
            ASSERT_EQ(host.end(previous, true), Amio::ResultBadParameter);
        }
        // Even rounds finish and odd ones abort, so handles ended either way are tried afterwards.
        ASSERT_EQ(host.end(begun.session, round % 2 == 0), Amio::ResultOk);
        previous = begun.session;
    }
    // The core's record runs on across the exports: 200 rounds of 800 bytes make 160000.
    EXPECT_EQ(audio().size() * sizeof(float), expectedBytes);
    // Tries each old handle once more with no export open, not just the latest one.
    for (void* handle : handles) {
        EXPECT_EQ(host.write(handle, 0, blockAt(0, 1)), Amio::ResultBadParameter);
    }
}

TEST_F(RecordingCoreHost, RefusesBadBlocksAndHandles) {
    Amio::StartupBlock tooSmall{};
    // Goes to entry directly, since Host::call would overwrite the size with the right one.
    tooSmall.size = sizeof(tooSmall) - 1;
    EXPECT_EQ(host.entry(Amio::SelectorStartup, &tooSmall), Amio::ResultBadParameter);
    EXPECT_EQ(host.entry(Amio::SelectorStartup, nullptr), Amio::ResultBadParameter);
    // The selector is judged before the block: with the same null block, a known selector gives a
    // bad parameter and this one an unknown selector.
    EXPECT_EQ(host.entry(99, nullptr), Amio::ResultUnknownSelector);
    int notASession = 0;
    // A valid address that was never handed out as a session has to be refused like an ended one.
    EXPECT_EQ(host.write(&notASession, 0, blockAt(0, 10)), Amio::ResultBadParameter);
    EXPECT_EQ(host.end(&notASession, true), Amio::ResultBadParameter);

    std::int32_t result = 0;
    auto begun = host.begin("/exports/a.m4a", settingsFor("Voice (M4A)"), result);
    ASSERT_EQ(result, Amio::ResultOk);
    // The frame count promises samples but the buffers stay null, so the block is refused; the
    // session itself stays open.
    Amio::ExportWriteBlock missingBuffers{};
    missingBuffers.session = begun.session;
    missingBuffers.frames = 10;
    EXPECT_EQ(host.call(Amio::SelectorExportWrite, missingBuffers), Amio::ResultBadParameter);
    // This begin succeeds in spite of the variable's name. It opens a second export beside the
    // first, so the shutdown below finds two sessions that were never ended.
    Amio::ExportBeginBlock badFormat = host.begin("/exports/b.m4a", settingsFor("Voice (M4A)"), result);
    EXPECT_EQ(result, Amio::ResultOk);
    // A session the host forgets is discarded when the host shuts the plug-in down.
    Amio::StartupBlock shutdown{};
    EXPECT_EQ(host.call(Amio::SelectorShutdown, shutdown), Amio::ResultOk);
    EXPECT_EQ(host.end(begun.session, true), Amio::ResultBadParameter);
    EXPECT_EQ(host.end(badFormat.session, true), Amio::ResultBadParameter);
    const std::string record = calls();
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n') >= 2, true);
    // Sessions left open are discarded, not finished: the record has a close with false and none
    // with true.
    EXPECT_NE(record.find("close false\n"), std::string::npos);
    EXPECT_EQ(record.find("close true\n"), std::string::npos);
}

} // namespace

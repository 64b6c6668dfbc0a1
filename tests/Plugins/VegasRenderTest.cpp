// The VEGAS plug-in rendering as the host drives it: templates from the reference core's preset scenes, a
// generated timeline rendered through the plug-in's COM objects, and the file read back with libavformat.
#include "HostInterfaces.h"
#include "KilledRunLeftovers.h"
#include "RenderedMedia.h"
#include "TimelineHost.h"

#include "support/TempDirectory.h"
#include "support/TestCores.h"

#include <boost/dll/shared_library.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <future>
#include <ostream>
#include <set>
#include <string>

#ifndef REFCORE_HOME
#error "REFCORE_HOME must name the folder of the built reference core"
#endif

namespace {

using GetClassObject = HRESULT(REFCLSID, REFIID, void**);

// These names are compared letter by letter with the template names in select, so they have to
// match the preset scene file exactly.
constexpr const char* Mp4Scene = "H.264 MP4 (AAC)";
constexpr const char* AudioOnlyScene = "AAC audio only (M4A)";
constexpr const char* ProxyScene = "H.264 master + proxy";
// The length of the list that ListsOneTemplatePerSceneWithStableIdentifiers spells out; a scene
// added to the presets changes both.
constexpr LONG PresetSceneCount = 6;
// Long enough for any render here; only a hang takes longer.
constexpr std::chrono::seconds HangLimit{60};
// 40 ms, which holds for the rate of 25 set in videoFormat. The sync tolerance below is the same
// length, so a beep may be off by one frame at most.
constexpr double FrameSeconds = 1.0 / 25;
constexpr double SyncTolerance = 0.040;

// Copies one char to one UTF-16 unit without decoding, so it is right for ASCII text only; scene
// names and output paths in these tests have to stay within that.
std::u16string u16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The reverse of u16, with the same limit: a unit beyond ASCII would be cut to its low byte.
std::string u8(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// Fixed at 25 frames per second, so 250 frames last 10 s. A test that needs another rate changes
// rateNumerator afterwards, as the count cases do.
Vegas::RenderVideoFormat videoFormat(LONG width, LONG height, LONG layout, LONGLONG frames) {
    return {width, height, 25, 1, 1, 1, LONG(Vegas::FieldOrder::Progressive), layout, frames};
}

// At 48000 samples per second one video frame spans 1920 samples. Tests pair the counts by that:
// 250 frames with 480000 samples, 10 frames with 19200.
Vegas::RenderAudioFormat audioFormat(LONG channels, LONG layout, LONGLONG samples) {
    return {48000, channels, layout, samples};
}

// The plug-in with the reference core as its core and the preset scenes as the core's scene file.
class VegasRender : public testing::Test {
protected:
    // Runs after the members are built, so the plug-in is already loaded when the variable is set.
    // The scene file and the variable have to be in place before a test creates its first object.
    void SetUp() override {
        std::filesystem::create_directories(data / "QuorvexPro");
        std::filesystem::copy_file(PRESET_SCENES, data / "QuorvexPro" / "scenes.json");
        setenv("LOCALAPPDATA", data.path().c_str(), 1);
        std::filesystem::create_directories(output);
    }
    void TearDown() override { unsetenv("LOCALAPPDATA"); }

    // Goes the host's way, from the exported function through the factory to a new object on each
    // call. The fixture keeps the reference and gives it back in its destructor, so a test must
    // not release the result.
    Vegas::IRenderFileClass* renderClass() {
        void* object = nullptr;
        EXPECT_EQ(plugin.get<GetClassObject>("DllGetClassObject")(Vegas::CLSID_RenderFileClass,
                                                                  IID_IClassFactory, &object),
                  S_OK);
        auto* factory = static_cast<IClassFactory*>(object);
        void* created = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, Vegas::IID_RenderFileClass, &created), S_OK);
        factory->Release();
        auto* result = static_cast<Vegas::IRenderFileClass*>(created);
        objects.push_back(result);
        return result;
    }

    // Keeps the plug-in's order, which lets select use a position in this list as the index for
    // SelectTemplate.
    std::vector<std::string> templateNames(Vegas::IRenderFileClass* renderClass) {
        LONG count = 0;
        EXPECT_EQ(renderClass->GetTemplateCount(&count), S_OK);
        std::vector<std::string> names;
        for (LONG i = 0; i < count; ++i) {
            Vegas::RenderTemplateInfo info{};
            EXPECT_EQ(renderClass->GetTemplateInfo(i, &info), S_OK);
            names.push_back(u8(info.name));
        }
        return names;
    }

    // Finds the template by scene name, so tests don't depend on positions. It returns void
    // because ASSERT needs that, and a failed ASSERT leaves this helper, not the test that called
    // it.
    void select(Vegas::IRenderFileClass* renderClass, const std::string& scene) {
        const auto names = templateNames(renderClass);
        const auto it = std::find(names.begin(), names.end(), scene);
        ASSERT_NE(it, names.end()) << scene;
        ASSERT_EQ(renderClass->SelectTemplate(LONG(it - names.begin())), S_OK);
    }

    // Hands back the raw result, since many tests expect a refusal. Either format may be null when
    // the render has no such stream; the host object must outlive the call.
    HRESULT render(Vegas::IRenderFileClass* renderClass, const std::filesystem::path& path,
                   TimelineHost& host, const Vegas::RenderVideoFormat* video,
                   const Vegas::RenderAudioFormat* audio) {
        const auto text = u16(path.string());
        return renderClass->Render(text.c_str(), video, audio, &host);
    }

    // The body runs before the members are destroyed, so the objects are released while the
    // library holding their code is still loaded. Moving this into a member declared before plugin
    // would reverse that order.
    ~VegasRender() override {
        for (auto* object : objects) {
            object->Release();
        }
    }

    // Members are built from top to bottom: the core's home is set before the plug-in is loaded
    // and stays until after it is unloaded. Likewise data comes before output, which is a path
    // inside it.
    ScopedCoreHome home{std::string(REFCORE_HOME)};
    TempDirectory data;
    std::filesystem::path output = data / "renders";
    boost::dll::shared_library plugin{VEGAS22_PLUGIN};
    std::vector<Vegas::IRenderFileClass*> objects;
};

// The frames that flash, and the checks every render of the timeline must pass.
void expectTimeline(const RenderedMedia& media, int frames, bool withAudio) {
    // The later checks read the decoded frames, so the function leaves at the first of these that
    // fails.
    ASSERT_TRUE(media.opened);
    ASSERT_TRUE(media.hasVideo);
    ASSERT_EQ(int(media.frames.size()), frames);
    EXPECT_NEAR(media.frameRate, 25.0, 1e-9);
    std::vector<double> flashes;
    for (std::size_t i = 0; i < media.frames.size(); ++i) {
        const auto& frame = media.frames[i];
        // Frame i belongs at i times 40 ms, for example frame 26 at 1.04 s. A dropped, doubled or
        // shifted frame moves the ones after it and shows here.
        EXPECT_NEAR(frame.seconds, double(i) * FrameSeconds, 1e-6) << "frame " << i;
        // The flash lights the top quarter only: a picture upside down would light the bottom.
        EXPECT_LT(frame.bottomLuma, 64) << "frame " << i;
        // The host fills dark rows with 0x10 and white ones with 0xFF. The limits of 64 and 128
        // leave wide room for colour conversion and lossy encoding.
        if (frame.topLuma > 128) {
            flashes.push_back(frame.seconds);
        }
    }
    // One flash at each second that has begun: 250 frames give 0 to 9, 50 frames give 0 and 1, and
    // 10 frames give just 0.
    std::vector<double> expected;
    for (int second = 0; second * 25 < frames; ++second) {
        expected.push_back(second);
    }
    ASSERT_EQ(flashes.size(), expected.size());
    for (std::size_t i = 0; i < flashes.size(); ++i) {
        EXPECT_NEAR(flashes[i], expected[i], 1e-6);
    }
    if (!withAudio) {
        return;
    }
    ASSERT_TRUE(media.hasAudio);
    // One frame of slack, because an audio encoder works in blocks and the stream's length need
    // not match the timeline to the sample.
    EXPECT_NEAR(media.audioSeconds, frames * FrameSeconds, FrameSeconds);
    // The host starts a beep at the same whole seconds as a flash, so the counts must agree before
    // the two lists can be compared pair by pair.
    ASSERT_EQ(media.beepStarts.size(), flashes.size());
    for (std::size_t i = 0; i < flashes.size(); ++i) {
        EXPECT_NEAR(media.beepStarts[i], flashes[i], SyncTolerance) << "beep " << i;
    }
}

TEST_F(VegasRender, ListsOneTemplatePerSceneWithStableIdentifiers) {
    auto* first = renderClass();
    const auto names = templateNames(first);
    EXPECT_EQ(names, (std::vector<std::string>{"H.264 MP4 (AAC)", "H.265 MKV (Opus)",
                                               "ProRes 422 HQ MOV (PCM)", "FFV1 lossless MKV (FLAC)",
                                               "AAC audio only (M4A)", "H.264 master + proxy"}));
    // A second object reads the same scenes, so equal identifiers show that they belong to the
    // scene and not to the object that lists it.
    auto* second = renderClass();
    LONG count = 0;
    ASSERT_EQ(second->GetTemplateCount(&count), S_OK);
    std::set<std::string> identifiers;
    for (LONG i = 0; i < count; ++i) {
        Vegas::RenderTemplateInfo a{};
        Vegas::RenderTemplateInfo b{};
        ASSERT_EQ(first->GetTemplateInfo(i, &a), S_OK);
        ASSERT_EQ(second->GetTemplateInfo(i, &b), S_OK);
        EXPECT_TRUE(a.id == b.id) << names[std::size_t(i)];
        // A GUID has no padding, so its 16 raw bytes can serve as a set key. Two scenes sharing an
        // identifier would leave the set smaller than the list of names.
        identifiers.insert(std::string(reinterpret_cast<const char*>(&a.id), sizeof(GUID)));
        const LONG carries = names[std::size_t(i)] == AudioOnlyScene
                                 ? Vegas::CarriesAudio
                                 : Vegas::CarriesAudio | Vegas::CarriesVideo;
        EXPECT_EQ(a.carries, carries) << names[std::size_t(i)];
    }
    EXPECT_EQ(identifiers.size(), names.size());
    Vegas::RenderTemplateInfo info{};
    // The count itself is the first index past the end; -1 tries the other side of the range.
    EXPECT_EQ(first->GetTemplateInfo(count, &info), E_INVALIDARG);
    EXPECT_EQ(first->SelectTemplate(-1), E_INVALIDARG);
}

TEST_F(VegasRender, FileTypeAndTemplateDataFollowTheSelection) {
    auto* renderClass = this->renderClass();
    LONG size = 64;
    // Without a selection there is nothing to store, so even the question for the size is refused,
    // with a code that differs from the one for a bad argument.
    EXPECT_EQ(renderClass->GetTemplateData(nullptr, &size), E_UNEXPECTED);
    struct Case {
        const char* scene;
        const char* extension;
    };
    for (const Case& c :
         {Case{Mp4Scene, "mp4"}, Case{"H.265 MKV (Opus)", "mkv"}, Case{AudioOnlyScene, "m4a"}}) {
        // The same object is selected again in each round, so the file type has to follow the
        // latest choice and not the first.
        select(renderClass, c.scene);
        char16_t name[64] = {};
        char16_t extension[16] = {};
        ASSERT_EQ(renderClass->GetFileType(name, 64, extension, 16), S_OK);
        EXPECT_EQ(std::u16string(name), u"Quorvex Pro for VEGAS Pro");
        EXPECT_EQ(std::u16string(extension), u16(c.extension));

        // Asked for its size first, then stored as the host would in a project and read back by a fresh
        // object.
        size = 0;
        ASSERT_EQ(renderClass->GetTemplateData(nullptr, &size), S_OK);
        // One byte less than the size just reported: a buffer that is too short must be refused.
        std::vector<BYTE> data(std::size_t(size) - 1);
        // The length is passed by pointer and the call may change it, so a copy is used and size
        // keeps the full length for the next call.
        LONG small = LONG(data.size());
        EXPECT_EQ(renderClass->GetTemplateData(data.data(), &small), E_INVALIDARG);
        data.resize(std::size_t(size));
        ASSERT_EQ(renderClass->GetTemplateData(data.data(), &size), S_OK);
        // The data holds the scene's name in plain characters, which is how a stored template
        // finds its scene again.
        EXPECT_NE(std::string(data.begin(), data.end()).find(c.scene), std::string::npos);
        auto* restored = this->renderClass();
        ASSERT_EQ(restored->SetTemplateData(data.data(), size), S_OK);
        // Emptied first, so that the extension read from the original object can't make the check
        // on the restored one pass. The name is passed as null with length 0, which must be
        // accepted.
        extension[0] = 0;
        ASSERT_EQ(restored->GetFileType(nullptr, 0, extension, 16), S_OK);
        EXPECT_EQ(std::u16string(extension), u16(c.extension));
    }
    // Data from elsewhere lacks the plug-in's own prefix. The second string has that prefix but
    // names version 2, and it must be refused as well.
    const std::string foreign = "SomeOtherPlugin;scene=x";
    EXPECT_EQ(
        renderClass->SetTemplateData(reinterpret_cast<const BYTE*>(foreign.data()), LONG(foreign.size())),
        E_INVALIDARG);
    const std::string future = "QuorvexPro.VEGAS;v=2;scene=x";
    EXPECT_EQ(renderClass->SetTemplateData(reinterpret_cast<const BYTE*>(future.data()), LONG(future.size())),
              E_INVALIDARG);
}

TEST_F(VegasRender, RendersTenSecondsOfBottomUpVideoUprightAndInSync) {
    auto* renderClass = this->renderClass();
    select(renderClass, Mp4Scene);
    // Picture and sound are equally long: 250 frames at 25 per second and 480000 samples at 48000
    // per second are both 10 s.
    const auto video = videoFormat(1280, 720, LONG(Vegas::PixelLayout::Bgra8BottomUp), 250);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 480000);
    TimelineHost host(video, audio);
    const auto path = output / "timeline.mp4";
    ASSERT_EQ(render(renderClass, path, host, &video, &audio), S_OK);
    EXPECT_TRUE(host.messages.empty());
    // The counters add up over the whole render, so these totals together with audioInOrder show
    // that no sample was skipped or fetched twice. A frame fetched twice would push its count past
    // 250.
    EXPECT_EQ(host.framesAsked, 250);
    EXPECT_EQ(host.samplesAsked, 480000);
    EXPECT_TRUE(host.audioInOrder);
    // Progress counts in microseconds, so 10 s end at 10,000,000, with done equal to total in the
    // last call.
    EXPECT_EQ(host.lastDone, 10000000);
    EXPECT_EQ(host.lastTotal, 10000000);
    // Only the finished file is left.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(output), std::filesystem::directory_iterator()), 1);
    expectTimeline(decodeRendered(path), 250, true);
}

struct LayoutCase {
    const char* name;
    Vegas::PixelLayout pixels;
    Vegas::SampleLayout samples;
    LONG channels;
};

// googletest picks this up to print a failing case by name; without it the parameter would appear
// as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// VegasRender is a plain fixture that other tests use without parameters, so the parameter is
// added through a second base.
class VegasRenderLayouts : public VegasRender, public testing::WithParamInterface<LayoutCase> {};

TEST_P(VegasRenderLayouts, EveryAcceptedLayoutRendersUpright) {
    const LayoutCase& c = GetParam();
    auto* renderClass = this->renderClass();
    select(renderClass, Mp4Scene);
    // An odd width: DIB rows of 24-bit pixels are padded, so the stride is not width times pixel size.
    const auto video = videoFormat(322, 180, LONG(c.pixels), 50);
    // 96000 samples are the 2 s that 50 frames last, enough for a second flash and beep. In the
    // 24-bit case the host's rows are 322 * 3 = 966 bytes of pixels, padded to a stride of 968.
    const auto audio = audioFormat(c.channels, LONG(c.samples), 96000);
    TimelineHost host(video, audio);
    const auto path = output / "layout.mp4";
    ASSERT_EQ(render(renderClass, path, host, &video, &audio), S_OK);
    EXPECT_TRUE(host.messages.empty());
    expectTimeline(decodeRendered(path), 50, true);
}

// Pairs each pixel layout with a different sample layout instead of trying all combinations, and
// covers one, two and six channels on the way.
INSTANTIATE_TEST_SUITE_P(
    Table, VegasRenderLayouts,
    testing::Values(LayoutCase{"bgraTopDownPlanarFloat", Vegas::PixelLayout::Bgra8TopDown,
                               Vegas::SampleLayout::Float32Planar, 2},
                    LayoutCase{"bgrBottomUpInt16", Vegas::PixelLayout::Bgr8BottomUp,
                               Vegas::SampleLayout::Int16Interleaved, 2},
                    LayoutCase{"bgra16TopDownInt32", Vegas::PixelLayout::Bgra16TopDown,
                               Vegas::SampleLayout::Int32Interleaved, 1},
                    LayoutCase{"bgraBottomUpFloat51", Vegas::PixelLayout::Bgra8BottomUp,
                               Vegas::SampleLayout::Float32Interleaved, 6}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(VegasRender, UnknownLayoutsAreRefusedBeforeAnythingIsWritten) {
    auto* renderClass = this->renderClass();
    select(renderClass, Mp4Scene);
    const auto goodVideo = videoFormat(64, 36, LONG(Vegas::PixelLayout::Bgra8BottomUp), 5);
    const auto goodAudio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 9600);
    auto badVideo = goodVideo;
    // 42 is a value the plug-in has no layout for, and it is easy to find again in the text of the
    // box.
    badVideo.pixelLayout = 42;
    auto badAudio = goodAudio;
    badAudio.sampleLayout = 42;
    using Formats = std::pair<const Vegas::RenderVideoFormat*, const Vegas::RenderAudioFormat*>;
    // One side is wrong at a time, so both the video and the audio check have to refuse by
    // themselves. The host is new in each round, which starts its messages and counters at zero.
    for (const auto& [video, audio] : {Formats{&badVideo, &goodAudio}, Formats{&goodVideo, &badAudio}}) {
        TimelineHost host(*video, *audio);
        EXPECT_EQ(render(renderClass, output / "refused.mp4", host, video, audio), E_FAIL);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].title, u"Quorvex Pro for VEGAS Pro");
        EXPECT_NE(u8(host.messages[0].text).find("42"), std::string::npos);
        EXPECT_EQ(host.framesAsked, 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(output));
}

TEST_F(VegasRender, CancelHalfwayLeavesNoFile) {
    auto* renderClass = this->renderClass();
    select(renderClass, Mp4Scene);
    const auto video = videoFormat(320, 180, LONG(Vegas::PixelLayout::Bgra8BottomUp), 100);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 192000);
    TimelineHost host(video, audio);
    // Two of the four seconds. Progress answers S_FALSE once done reaches 2,000,000, which is the
    // end of frame 50.
    host.cancelAt = 2000000;
    EXPECT_EQ(render(renderClass, output / "cancelled.mp4", host, &video, &audio), E_ABORT);
    // Exactly 50 means that the render stops at that answer and hasn't fetched frames ahead of its
    // progress.
    EXPECT_EQ(host.framesAsked, 50);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(output));
    // The core is free again for the next render.
    host.cancelAt = -1;
    // Uses the same object and host, so it also shows that the cancelled render left the selection
    // in place.
    EXPECT_EQ(render(renderClass, output / "again.mp4", host, &video, &audio), S_OK);
    EXPECT_TRUE(std::filesystem::exists(output / "again.mp4"));
}

// The host died with the project open; the next render into the folder clears what it left, and only that.
TEST_F(VegasRender, TheNextRenderIntoAFolderClearsTheLeftoversOfAKilledOne) {
    const KilledRunLeftovers leftovers(output, "mp4");
    auto* renderClass = this->renderClass();
    // This scene writes two files, next.mp4 and next_proxy.mp4, so the clearing has to spare more
    // than the file the host named.
    select(renderClass, ProxyScene);
    const auto video = videoFormat(320, 180, LONG(Vegas::PixelLayout::Bgra8BottomUp), 25);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 48000);
    TimelineHost host(video, audio);
    ASSERT_EQ(render(renderClass, output / "next.mp4", host, &video, &audio), S_OK);
    EXPECT_TRUE(host.messages.empty());
    leftovers.expectOnlyLeftoversCleared();
    EXPECT_TRUE(std::filesystem::exists(output / "next.mp4"));
    EXPECT_TRUE(std::filesystem::exists(output / "next_proxy.mp4"));
}

// Outputs whose templates name a subfolder: a real one, and one that is a link to a folder elsewhere.
constexpr const char* SubfolderScenes = R"json({
  "version": 1,
  "scenes": [
    { "name": "proxy in a subfolder", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
        { "type": "output", "container": "mp4", "extension": "mp4", "video": "v" },
        { "type": "output", "container": "mp4", "fileName": "proxies/$(OutputFile.Name)_proxy.mp4", "video": "v" } ] },
    { "name": "proxy through a link", "nodes": [
        { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "ultrafast" } },
        { "type": "output", "container": "mp4", "extension": "mp4", "video": "v" },
        { "type": "output", "container": "mp4", "fileName": "linked/$(OutputFile.Name)_proxy.mp4", "video": "v" } ] }
  ]
})json";

// The clearing reaches the subfolders the scene's outputs write to, but never goes through a link.
TEST_F(VegasRender, TheSubfoldersOfTheScenesOutputsAreClearedButNotThroughALink) {
    // Replaces the presets copied in SetUp. It has to happen before the object is created, so that
    // its templates come from these scenes.
    std::ofstream(data / "QuorvexPro" / "scenes.json", std::ios::binary | std::ios::trunc) << SubfolderScenes;
    std::filesystem::create_directories(output / "proxies");
    const KilledRunLeftovers inSubfolder(output / "proxies", "mp4");
    std::filesystem::create_directories(data / "elsewhere");
    // The link sits inside the output folder and its target outside it. A deletion that followed
    // linked would reach the files in elsewhere.
    std::filesystem::create_directory_symlink(data / "elsewhere", output / "linked");
    const KilledRunLeftovers elsewhere(data / "elsewhere", "mp4");
    auto* renderClass = this->renderClass();
    const auto video = videoFormat(320, 180, LONG(Vegas::PixelLayout::Bgra8BottomUp), 5);
    // An empty audio format is enough: the renders below pass null for audio, and both scenes have
    // video outputs only.
    TimelineHost host(video, {});
    select(renderClass, "proxy in a subfolder");
    ASSERT_EQ(render(renderClass, output / "next.mp4", host, &video, nullptr), S_OK);
    inSubfolder.expectOnlyLeftoversCleared();
    EXPECT_TRUE(std::filesystem::exists(output / "proxies" / "next_proxy.mp4"));
    select(renderClass, "proxy through a link");
    // The result is deliberately not checked. What counts is the next line: the leftover behind
    // the link is still there, whatever became of the render.
    render(renderClass, output / "linked.mp4", host, &video, nullptr); // the core refuses the link
    EXPECT_TRUE(std::filesystem::exists(elsewhere.named("killed")));
}

TEST_F(VegasRender, AStoredTemplateWhoseSceneWasRemovedShowsTheBoxAndDoesNotRender) {
    auto* renderClass = this->renderClass();
    select(renderClass, Mp4Scene);
    LONG size = 0;
    ASSERT_EQ(renderClass->GetTemplateData(nullptr, &size), S_OK);
    std::vector<BYTE> stored(static_cast<std::size_t>(size));
    ASSERT_EQ(renderClass->GetTemplateData(stored.data(), &size), S_OK);

    // The user deletes the scene in the Designer; later a project with that template is opened.
    std::ofstream(data / "QuorvexPro" / "scenes.json", std::ios::trunc) << R"({"version": 1, "scenes": [
        {"name": "Other", "nodes": [{"type": "audioEncoder", "id": "a", "codec": "aac"},
                                    {"type": "output", "container": "ipod", "extension": "m4a", "audio": "a"}]}]})";
    // Created after the scene file was replaced, as when a project is opened later.
    // SetTemplateData still succeeds for the missing scene; the refusal comes at the render, where
    // the host can show a box.
    auto* fromProject = this->renderClass();
    ASSERT_EQ(fromProject->SetTemplateData(stored.data(), size), S_OK);
    const auto video = videoFormat(64, 36, LONG(Vegas::PixelLayout::Bgra8BottomUp), 5);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 9600);
    TimelineHost host(video, audio);
    EXPECT_EQ(render(fromProject, output / "stale.mp4", host, &video, &audio), E_FAIL);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, u"Quorvex Pro for VEGAS Pro");
    // The box quotes the scene's name, which now exists only in the stored data, so the user can
    // tell which template is gone.
    EXPECT_NE(u8(host.messages[0].text).find("\"H.264 MP4 (AAC)\""), std::string::npos);
    EXPECT_EQ(host.framesAsked, 0);
    EXPECT_EQ(host.samplesAsked, 0);
    EXPECT_TRUE(std::filesystem::is_empty(output));
}

TEST_F(VegasRender, AnAudioOnlySceneRendersAudioOnly) {
    auto* renderClass = this->renderClass();
    select(renderClass, AudioOnlyScene);
    // The host offers 75 frames of video as well. The scene has no use for them, so framesAsked
    // must stay 0 although a valid format was passed.
    const auto video = videoFormat(320, 180, LONG(Vegas::PixelLayout::Bgra8BottomUp), 75);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 144000);
    TimelineHost host(video, audio);
    const auto path = output / "audio.m4a";
    ASSERT_EQ(render(renderClass, path, host, &video, &audio), S_OK);
    EXPECT_EQ(host.framesAsked, 0);
    EXPECT_EQ(host.samplesAsked, 144000);
    const auto media = decodeRendered(path);
    ASSERT_TRUE(media.opened);
    EXPECT_FALSE(media.hasVideo);
    ASSERT_TRUE(media.hasAudio);
    // 144000 samples at 48000 per second are 3 s, which hold beeps at 0, 1 and 2.
    EXPECT_NEAR(media.audioSeconds, 3.0, FrameSeconds);
    ASSERT_EQ(media.beepStarts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(media.beepStarts[i], double(i), SyncTolerance);
    }
}

TEST_F(VegasRender, ACoreFailureNamesTheErrorAndTheLogFolder) {
    auto* renderClass = this->renderClass();
    select(renderClass, Mp4Scene);
    const auto video = videoFormat(64, 36, LONG(Vegas::PixelLayout::Bgra8BottomUp), 5);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 9600);
    TimelineHost host(video, audio);
    // A folder that does not exist: the core cannot create its output.
    EXPECT_EQ(render(renderClass, output / "missing" / "x.mp4", host, &video, &audio), E_FAIL);
    ASSERT_EQ(host.messages.size(), 1u);
    const auto text = u8(host.messages[0].text);
    // The number is left open here and only its minus sign is checked; the failure table further
    // down compares exact codes.
    EXPECT_NE(text.find("(error -"), std::string::npos) << text;
    // The log folder lies under LOCALAPPDATA, so the path in the box must lead into this test's
    // own data folder.
    EXPECT_NE(text.find((data / "QuorvexPro" / "logs").string()), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(output));
}

// Read as binary, so the bytes are compared as they are on disk. A file that can't be opened gives
// an empty string.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What a host's callback may ask of the plug-in while a render runs, and what it got.
struct CallsBack {
    // The starting values differ from what the test with the nested render expects, so a callback
    // that didn't run would fail it: -1 is no template count, E_FAIL is not S_OK, and the nested
    // render starts as S_OK because its refusal is expected.
    LONG sameObjectCount = -1;
    LONG newObjectCount = -1;
    HRESULT fileType = E_FAIL;
    HRESULT nestedRender = S_OK;
    std::vector<TimelineHost::Message> nestedMessages;
};

TEST_F(VegasRender, TheHostMayCallTheTemplatesAgainFromInsideProgress) {
    auto* renderClass = this->renderClass();
    auto* other = this->renderClass();
    select(renderClass, Mp4Scene);
    const auto video = videoFormat(64, 36, LONG(Vegas::PixelLayout::Bgra8BottomUp), 10);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 19200);
    TimelineHost host(video, audio);
    CallsBack calls;
    host.onProgress = [&] {
        // The host counts a call before it runs the callback, so this acts once, in the third
        // call, with the outer render well under way.
        if (host.progressCalls != 3) {
            return;
        }
        renderClass->GetTemplateCount(&calls.sameObjectCount);
        other->GetTemplateCount(&calls.newObjectCount);
        char16_t extension[8] = {};
        calls.fileType = renderClass->GetFileType(nullptr, 0, extension, 8);
        // The nested render gets a host of its own, without a callback, so nothing recurses and
        // its box can't be mistaken for one from the outer render.
        TimelineHost nested(video, audio);
        calls.nestedRender = render(other, output / "nested.mp4", nested, &video, &audio);
        // Copied out because the nested host ends with this callback.
        calls.nestedMessages = nested.messages;
    };
    HRESULT rendered = E_FAIL;
    // A lock held while Progress runs would block the calls made from inside it for good. The
    // limit turns that into a failed run that names this step.
    finishesWithin(HangLimit, "a render whose Progress lists the templates",
                   [&] { rendered = render(renderClass, output / "outer.mp4", host, &video, &audio); });
    EXPECT_EQ(rendered, S_OK);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(calls.sameObjectCount, PresetSceneCount);
    EXPECT_EQ(calls.newObjectCount, PresetSceneCount);
    EXPECT_EQ(calls.fileType, S_OK);
    // One session at a time: a render started from inside a render is refused at once, with a box.
    EXPECT_EQ(calls.nestedRender, E_FAIL);
    ASSERT_EQ(calls.nestedMessages.size(), 1u);
    EXPECT_NE(u8(calls.nestedMessages[0].text).find("rendering another file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(output / "nested.mp4"));
    // The outer render must be complete despite the refused one. Ten frames last 0.4 s, so one
    // flash and one beep at 0 are expected.
    expectTimeline(decodeRendered(output / "outer.mp4"), 10, true);
    // The selection survived the lists read in between.
    char16_t extension[8] = {};
    ASSERT_EQ(renderClass->GetFileType(nullptr, 0, extension, 8), S_OK);
    EXPECT_EQ(std::u16string(extension), u"mp4");
}

TEST_F(VegasRender, AnotherThreadListsTemplatesWhileARenderWaitsInProgress) {
    auto* rendering = renderClass();
    auto* listing = renderClass();
    select(rendering, Mp4Scene);
    const auto video = videoFormat(64, 36, LONG(Vegas::PixelLayout::Bgra8BottomUp), 10);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 19200);
    TimelineHost host(video, audio);
    // The two promises set the order: running tells the test that the render is inside Progress,
    // and listed tells the render that it may go on.
    std::promise<void> running;
    std::promise<void> listed;
    auto listedFuture = listed.get_future();
    // The render stays inside its first Progress until the other thread has its list: a list that waited
    // for the render would never come.
    host.onProgress = [&] {
        // Limited to the first call, since a promise can be set just once and a second set_value
        // would throw.
        if (host.progressCalls == 1) {
            running.set_value();
            listedFuture.wait_for(HangLimit);
        }
    };
    HRESULT rendered = E_FAIL;
    std::thread renderThread(
        [&] { rendered = render(rendering, output / "busy.mp4", host, &video, &audio); });
    // Bounded too: a render that fails before its first Progress never says it runs.
    EXPECT_TRUE(running.get_future().wait_for(HangLimit) == std::future_status::ready);
    CallsBack calls;
    // Asks both the object that is rendering and an idle one, and changes the selection of the
    // idle one, all while the render is held in Progress. If one of these calls waited for the
    // render, the limit would end the run.
    finishesWithin(HangLimit, "listing templates during a render", [&] {
        rendering->GetTemplateCount(&calls.sameObjectCount);
        listing->GetTemplateCount(&calls.newObjectCount);
        select(listing, AudioOnlyScene);
    });
    // A second render from another thread waits for its turn and then renders.
    TimelineHost second(video, audio);
    // Started before the first render is let go, so it can meet a running session. From another
    // thread it has to wait for its turn, whereas a render started inside Progress is refused,
    // because waiting there could not end.
    std::thread secondThread(
        [&] { calls.nestedRender = render(listing, output / "second.m4a", second, &video, &audio); });
    // Lets the first render leave Progress. It has to come before the joins, or the render would
    // sit in its callback until its own time limit ran out.
    listed.set_value();
    // The results are written by the two threads, so they are read only after both joins.
    renderThread.join();
    secondThread.join();
    EXPECT_EQ(calls.sameObjectCount, PresetSceneCount);
    EXPECT_EQ(calls.newObjectCount, PresetSceneCount);
    EXPECT_EQ(rendered, S_OK);
    EXPECT_TRUE(host.messages.empty());
    expectTimeline(decodeRendered(output / "busy.mp4"), 10, true);
    EXPECT_EQ(calls.nestedRender, S_OK);
    EXPECT_TRUE(second.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(output / "second.m4a"));
}

// One row of the table: the counts given to the render and either the refusal expected or the
// length to be reported. Where refusal is set, total is not read and stays 0.
struct CountCase {
    const char* name;
    const char* scene;
    LONG rateNumerator;
    LONGLONG frames;
    LONGLONG samples;
    // A piece of the box's text; null when the render starts (and is cancelled at its first progress).
    const char* refusal;
    LONGLONG total; // the microseconds of the timeline, for a render that starts
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class VegasRenderCounts : public VegasRender, public testing::WithParamInterface<CountCase> {};

TEST_P(VegasRenderCounts, CountsAreRefusedWithABoxOrReportedWithoutOverflow) {
    const CountCase& c = GetParam();
    auto* renderClass = this->renderClass();
    select(renderClass, c.scene);
    auto video = videoFormat(64, 36, LONG(Vegas::PixelLayout::Bgra8BottomUp), c.frames);
    // Replaces the 25 from videoFormat. The denominator stays 1, so a numerator of 1 makes each
    // frame last a full second.
    video.rateNumerator = c.rateNumerator;
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), c.samples);
    TimelineHost host(video, audio);
    // The first Progress call is already answered with a cancel, so even a timeline of 10^13
    // frames ends after one step.
    host.cancelAt = 0;
    const HRESULT result = render(renderClass, output / "counts.mp4", host, &video, &audio);
    if (c.refusal) {
        EXPECT_EQ(result, E_FAIL);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].title, u"Quorvex Pro for VEGAS Pro");
        EXPECT_EQ(host.messages[0].icon, Vegas::MessageError);
        EXPECT_NE(u8(host.messages[0].text).find(c.refusal), std::string::npos) << u8(host.messages[0].text);
        EXPECT_EQ(host.framesAsked, 0);
        EXPECT_EQ(host.samplesAsked, 0);
    } else {
        // A started render ends as cancelled, without a box, after exactly one progress call. That
        // call still carries the full length, which is where an overflow would show.
        EXPECT_EQ(result, E_ABORT);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.progressCalls, 1);
        EXPECT_EQ(host.lastTotal, c.total);
        EXPECT_GT(host.lastDone, 0);
        // A frame at 25 per second is 40,000 microseconds, so the limit leaves room for a larger
        // block of audio but not for a wrapped or wildly wrong value.
        EXPECT_LE(host.lastDone, 100000); // one frame, or one block of audio
    }
    EXPECT_TRUE(std::filesystem::is_empty(output));
}

constexpr LONGLONG TenTo13 = 10000000000000;

// 10^13 frames of 1 s are 10^19 microseconds, above the 9.22 * 10^18 that 64 bits hold. At 25 per
// second they are 4 * 10^17, which fits. The total for 10^13 samples is split into whole seconds
// and a rest, as multiplying first would overflow: 208,333,333 s and 16000 samples, or
// 208,333,333,333,333 microseconds.
INSTANTIATE_TEST_SUITE_P(
    Table, VegasRenderCounts,
    testing::Values(CountCase{"noFrames", Mp4Scene, 25, 0, 9600, "0 frames", 0},
                    CountCase{"negativeFrames", Mp4Scene, 25, -1, 9600, "-1 frames", 0},
                    CountCase{"noSamples", Mp4Scene, 25, 5, 0, "0 samples", 0},
                    CountCase{"negativeSamples", Mp4Scene, 25, 5, -1, "-1 samples", 0},
                    CountCase{"audioOnlyNegativeSamples", AudioOnlyScene, 25, 5, -1, "-1 samples", 0},
                    // 10^13 frames of 1 s and the most samples: more microseconds than 64 bits hold.
                    CountCase{"framesBeyondTheClock", Mp4Scene, 1, TenTo13, 9600, "292,000 years", 0},
                    CountCase{"samplesBeyondTheClock", AudioOnlyScene, 25, 5, LLONG_MAX, "292,000 years", 0},
                    // Near 10^13 and still within it: the render starts and reports the whole length.
                    CountCase{"tenTo13Frames", Mp4Scene, 25, TenTo13, TenTo13 / 25 * 48000, nullptr,
                              TenTo13 / 25 * 1000000},
                    CountCase{"tenTo13Samples", AudioOnlyScene, 25, 5, TenTo13, nullptr,
                              TenTo13 / 48000 * 1000000 + TenTo13 % 48000 * 1000000 / 48000},
                    // A scene without video does not look at the host's video.
                    CountCase{"audioOnlyIgnoresNoFrames", AudioOnlyScene, 25, 0, 9600, nullptr, 200000}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// One row of the table: what lies in the output folder, what the host asks for, and which file and
// code the box must name. The two can differ, as a scene may write more files than the one asked
// for.
struct ExistingCase {
    const char* name;
    const char* scene;
    const char* existing; // a file in the output folder before the render, or null
    const char* target;   // relative to the output folder
    const char* reason;   // after the output folder's path
    int error;
};

void PrintTo(const ExistingCase& c, std::ostream* os) {
    *os << c.name;
}

// Separate from the count cases because a fixture takes a single parameter type.
class VegasRenderFailures : public VegasRender, public testing::WithParamInterface<ExistingCase> {};

TEST_P(VegasRenderFailures, TheBoxNamesTheReasonAndTheFile) {
    const ExistingCase& c = GetParam();
    auto* renderClass = this->renderClass();
    select(renderClass, c.scene);
    // The known content lets the end of the test tell an untouched file from one that was replaced
    // under the same name.
    if (c.existing) {
        std::ofstream(output / c.existing) << "the user's file";
    }
    const auto video = videoFormat(64, 36, LONG(Vegas::PixelLayout::Bgra8BottomUp), 5);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 9600);
    TimelineHost host(video, audio);
    EXPECT_EQ(render(renderClass, output / c.target, host, &video, &audio), E_FAIL);
    ASSERT_EQ(host.messages.size(), 1u);
    const auto text = u8(host.messages[0].text);
    // Checks the full path and the reason as one piece. The reason texts contain the closing
    // quote, so the name in the box must end exactly there.
    EXPECT_NE(text.find(output.string() + "/" + c.reason), std::string::npos) << text;
    // The codes are negative errno values and to_string keeps the sign: EEXIST is 17 on Linux,
    // which gives "(error -17)".
    EXPECT_NE(text.find("(error " + std::to_string(c.error) + ")"), std::string::npos) << text;
    // Nothing of the user's is touched, and nothing is left beside it.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(output), std::filesystem::directory_iterator()),
        c.existing ? 1 : 0);
    // The count above can't tell whether the file that remains is the user's, so its content is
    // compared too.
    if (c.existing) {
        EXPECT_EQ(fileText(output / c.existing), "the user's file");
    }
}

// In the first case n.mp4 is free and the proxy's name is taken; the whole render must be refused,
// with no n.mp4 left behind. The last case plants no file, so the output folder has to stay empty
// and the missing folder must not be created.
INSTANTIATE_TEST_SUITE_P(
    Table, VegasRenderFailures,
    testing::Values(
        // The file the host asked for does not exist; the scene's second output does.
        ExistingCase{"proxyExists", ProxyScene, "n_proxy.mp4", "n.mp4", "n_proxy.mp4\" exists already",
                     -EEXIST},
        ExistingCase{"masterExists", ProxyScene, "n.mp4", "n.mp4", "n.mp4\" exists already", -EEXIST},
        ExistingCase{"fileExists", Mp4Scene, "n.mp4", "n.mp4", "n.mp4\" exists already", -EEXIST},
        ExistingCase{"noFolder", Mp4Scene, nullptr, "missing/n.mp4",
                     "missing\" does not exist (No such file or directory)", -ENOENT}),
    [](const testing::TestParamInfo<ExistingCase>& info) { return std::string(info.param.name); });

} // namespace

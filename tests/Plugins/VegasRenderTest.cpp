// The VEGAS plug-in rendering as the host drives it: templates from the reference core's preset scenes, a
// generated timeline rendered through the plug-in's COM objects, and the file read back with libavformat.
#include "HostInterfaces.h"
#include "RenderedMedia.h"
#include "TimelineHost.h"

#include "support/TempDirectory.h"
#include "support/TestCores.h"

#include <boost/dll/shared_library.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#ifndef REFCORE_HOME
#error "REFCORE_HOME must name the folder of the built reference core"
#endif

namespace {

using GetClassObject = HRESULT(REFCLSID, REFIID, void**);

constexpr const char* Mp4Scene = "H.264 MP4 (AAC)";
constexpr const char* AudioOnlyScene = "AAC audio only (M4A)";
constexpr double FrameSeconds = 1.0 / 25;
constexpr double SyncTolerance = 0.040;

std::u16string u16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::string u8(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

Vegas::RenderVideoFormat videoFormat(LONG width, LONG height, LONG layout, LONGLONG frames) {
    return {width, height, 25, 1, 1, 1, LONG(Vegas::FieldOrder::Progressive), layout, frames};
}

Vegas::RenderAudioFormat audioFormat(LONG channels, LONG layout, LONGLONG samples) {
    return {48000, channels, layout, samples};
}

// The plug-in with the reference core as its core and the preset scenes as the core's scene file.
class VegasRender : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data / "QuorvexPro");
        std::filesystem::copy_file(PRESET_SCENES, data / "QuorvexPro" / "scenes.json");
        setenv("LOCALAPPDATA", data.path().c_str(), 1);
        std::filesystem::create_directories(output);
    }
    void TearDown() override { unsetenv("LOCALAPPDATA"); }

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

    void select(Vegas::IRenderFileClass* renderClass, const std::string& scene) {
        const auto names = templateNames(renderClass);
        const auto it = std::find(names.begin(), names.end(), scene);
        ASSERT_NE(it, names.end()) << scene;
        ASSERT_EQ(renderClass->SelectTemplate(LONG(it - names.begin())), S_OK);
    }

    HRESULT render(Vegas::IRenderFileClass* renderClass, const std::filesystem::path& path,
                   TimelineHost& host, const Vegas::RenderVideoFormat* video,
                   const Vegas::RenderAudioFormat* audio) {
        const auto text = u16(path.string());
        return renderClass->Render(text.c_str(), video, audio, &host);
    }

    ~VegasRender() override {
        for (auto* object : objects) {
            object->Release();
        }
    }

    ScopedCoreHome home{std::string(REFCORE_HOME)};
    TempDirectory data;
    std::filesystem::path output = data / "renders";
    boost::dll::shared_library plugin{VEGAS22_PLUGIN};
    std::vector<Vegas::IRenderFileClass*> objects;
};

// The frames that flash, and the checks every render of the timeline must pass.
void expectTimeline(const RenderedMedia& media, int frames, bool withAudio) {
    ASSERT_TRUE(media.opened);
    ASSERT_TRUE(media.hasVideo);
    ASSERT_EQ(int(media.frames.size()), frames);
    EXPECT_NEAR(media.frameRate, 25.0, 1e-9);
    std::vector<double> flashes;
    for (std::size_t i = 0; i < media.frames.size(); ++i) {
        const auto& frame = media.frames[i];
        EXPECT_NEAR(frame.seconds, double(i) * FrameSeconds, 1e-6) << "frame " << i;
        // The flash lights the top quarter only: a picture upside down would light the bottom.
        EXPECT_LT(frame.bottomLuma, 64) << "frame " << i;
        if (frame.topLuma > 128) {
            flashes.push_back(frame.seconds);
        }
    }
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
    EXPECT_NEAR(media.audioSeconds, frames * FrameSeconds, FrameSeconds);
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
        identifiers.insert(std::string(reinterpret_cast<const char*>(&a.id), sizeof(GUID)));
        const LONG carries = names[std::size_t(i)] == AudioOnlyScene
                                 ? Vegas::CarriesAudio
                                 : Vegas::CarriesAudio | Vegas::CarriesVideo;
        EXPECT_EQ(a.carries, carries) << names[std::size_t(i)];
    }
    EXPECT_EQ(identifiers.size(), names.size());
    Vegas::RenderTemplateInfo info{};
    EXPECT_EQ(first->GetTemplateInfo(count, &info), E_INVALIDARG);
    EXPECT_EQ(first->SelectTemplate(-1), E_INVALIDARG);
}

TEST_F(VegasRender, FileTypeAndTemplateDataFollowTheSelection) {
    auto* renderClass = this->renderClass();
    LONG size = 64;
    EXPECT_EQ(renderClass->GetTemplateData(nullptr, &size), E_UNEXPECTED);
    struct Case {
        const char* scene;
        const char* extension;
    };
    for (const Case& c :
         {Case{Mp4Scene, "mp4"}, Case{"H.265 MKV (Opus)", "mkv"}, Case{AudioOnlyScene, "m4a"}}) {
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
        std::vector<BYTE> data(std::size_t(size) - 1);
        LONG small = LONG(data.size());
        EXPECT_EQ(renderClass->GetTemplateData(data.data(), &small), E_INVALIDARG);
        data.resize(std::size_t(size));
        ASSERT_EQ(renderClass->GetTemplateData(data.data(), &size), S_OK);
        EXPECT_NE(std::string(data.begin(), data.end()).find(c.scene), std::string::npos);
        auto* restored = this->renderClass();
        ASSERT_EQ(restored->SetTemplateData(data.data(), size), S_OK);
        extension[0] = 0;
        ASSERT_EQ(restored->GetFileType(nullptr, 0, extension, 16), S_OK);
        EXPECT_EQ(std::u16string(extension), u16(c.extension));
    }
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
    const auto video = videoFormat(1280, 720, LONG(Vegas::PixelLayout::Bgra8BottomUp), 250);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 480000);
    TimelineHost host(video, audio);
    const auto path = output / "timeline.mp4";
    ASSERT_EQ(render(renderClass, path, host, &video, &audio), S_OK);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.framesAsked, 250);
    EXPECT_EQ(host.samplesAsked, 480000);
    EXPECT_TRUE(host.audioInOrder);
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

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class VegasRenderLayouts : public VegasRender, public testing::WithParamInterface<LayoutCase> {};

TEST_P(VegasRenderLayouts, EveryAcceptedLayoutRendersUpright) {
    const LayoutCase& c = GetParam();
    auto* renderClass = this->renderClass();
    select(renderClass, Mp4Scene);
    // An odd width: DIB rows of 24-bit pixels are padded, so the stride is not width times pixel size.
    const auto video = videoFormat(322, 180, LONG(c.pixels), 50);
    const auto audio = audioFormat(c.channels, LONG(c.samples), 96000);
    TimelineHost host(video, audio);
    const auto path = output / "layout.mp4";
    ASSERT_EQ(render(renderClass, path, host, &video, &audio), S_OK);
    EXPECT_TRUE(host.messages.empty());
    expectTimeline(decodeRendered(path), 50, true);
}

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
    badVideo.pixelLayout = 42;
    auto badAudio = goodAudio;
    badAudio.sampleLayout = 42;
    using Formats = std::pair<const Vegas::RenderVideoFormat*, const Vegas::RenderAudioFormat*>;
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
    host.cancelAt = 2000000;
    EXPECT_EQ(render(renderClass, output / "cancelled.mp4", host, &video, &audio), E_ABORT);
    EXPECT_EQ(host.framesAsked, 50);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(output));
    // The core is free again for the next render.
    host.cancelAt = -1;
    EXPECT_EQ(render(renderClass, output / "again.mp4", host, &video, &audio), S_OK);
    EXPECT_TRUE(std::filesystem::exists(output / "again.mp4"));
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
    auto* fromProject = this->renderClass();
    ASSERT_EQ(fromProject->SetTemplateData(stored.data(), size), S_OK);
    const auto video = videoFormat(64, 36, LONG(Vegas::PixelLayout::Bgra8BottomUp), 5);
    const auto audio = audioFormat(2, LONG(Vegas::SampleLayout::Float32Interleaved), 9600);
    TimelineHost host(video, audio);
    EXPECT_EQ(render(fromProject, output / "stale.mp4", host, &video, &audio), E_FAIL);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, u"Quorvex Pro for VEGAS Pro");
    EXPECT_NE(u8(host.messages[0].text).find("\"H.264 MP4 (AAC)\""), std::string::npos);
    EXPECT_EQ(host.framesAsked, 0);
    EXPECT_EQ(host.samplesAsked, 0);
    EXPECT_TRUE(std::filesystem::is_empty(output));
}

TEST_F(VegasRender, AnAudioOnlySceneRendersAudioOnly) {
    auto* renderClass = this->renderClass();
    select(renderClass, AudioOnlyScene);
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
    EXPECT_NE(text.find("(error -"), std::string::npos) << text;
    EXPECT_NE(text.find((data / "QuorvexPro" / "logs").string()), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(output));
}

} // namespace

// The host's render flow against the recording core, on the real Windows API: many threads asking for the
// render file class at once on a fresh load, the templates, renders that complete, cancel, fail in the core
// or name a scene that is gone, an audio-only render, a host that calls back from Progress or lists from
// another thread during a render, counts the plug-in refuses, the leftovers of a killed render cleared by the
// next one in a folder whose name is not ASCII, and the property page created and closed without a person.
// Usage: vegas_render_host PLUGIN.dll RECORDING_CORE_HOME
#include "Check.h"
#include "HostInterfaces.h"
#include "TimelineHost.h"
#include "scene/OutputFiles.h"

#include <windows.h>

#include <barrier>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using GetClassObject = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, void**);
using Count = long long (*)(const char*);

constexpr int Threads = 8;
// Far longer than any render here; only a hang takes longer.
constexpr std::chrono::seconds HangLimit{30};
// Ten frames at 25 a second last 0.4 s, and so do the 19200 samples at 48000 below: both tracks
// end together.
constexpr Vegas::RenderVideoFormat ShortVideo{
    64, 36, 25, 1, 1, 1, LONG(Vegas::FieldOrder::Progressive), LONG(Vegas::PixelLayout::Bgra8BottomUp), 10};
constexpr Vegas::RenderAudioFormat ShortAudio{48000, 2, LONG(Vegas::SampleLayout::Float32Interleaved), 19200};

// count takes a whole key, countPrefix anything that begins with the text. The counts add up over
// the whole run, so checks use either running totals or a value taken before the call.
struct Core {
    Count count = nullptr;
    Count countPrefix = nullptr;
    long long operator()(const std::string& key) const { return count(key.c_str()); }
    long long errors() const { return countPrefix("error|"); }
};

// Goes straight to the DLL's class factory, so the plug-in need not be registered. The caller owns
// the returned reference and must release it; null means that one of the two steps failed.
Vegas::IRenderFileClass* createRenderClass(GetClassObject getClassObject) {
    void* object = nullptr;
    if (getClassObject(Vegas::CLSID_RenderFileClass, IID_IClassFactory, &object) != S_OK) {
        return nullptr;
    }
    auto* factory = static_cast<IClassFactory*>(object);
    void* created = nullptr;
    const HRESULT result = factory->CreateInstance(nullptr, Vegas::IID_RenderFileClass, &created);
    factory->Release();
    return result == S_OK ? static_cast<Vegas::IRenderFileClass*>(created) : nullptr;
}

// Must be the first use of the plug-in in this process: once anything has started the core, there
// is no race left to test.
void concurrentFirstRequests(GetClassObject getClassObject, const Core& core) {
    // Holds every thread until all eight have arrived, so their requests come as close together as
    // possible.
    std::barrier gate(Threads);
    std::vector<Vegas::IRenderFileClass*> objects(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([&, i] {
            gate.arrive_and_wait();
            // Each thread writes only its own slot of a vector sized beforehand, so no lock is
            // needed. The slots are read after the joins.
            objects[std::size_t(i)] = createRenderClass(getClassObject);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto* object : objects) {
        CHECK(object != nullptr);
        if (object) {
            object->Release();
        }
    }
    // Eight requests, but one startup event and one version query: the threads must share a single
    // start of the core.
    CHECK_EQ(core("startup|dimension1=VEGAS Pro|dimension2=VEGAS Pro 1.2.3.4"), 1);
    CHECK_EQ(core("version"), 1);
}

// Also fixes the order the later tests rely on: 0 is the video scene, 1 the audio scene, 2 the one
// that fails.
void templates(Vegas::IRenderFileClass* renderClass) {
    LONG count = 0;
    CHECK_EQ(renderClass->GetTemplateCount(&count), S_OK);
    CHECK_EQ(count, 3);
    const wchar_t* names[] = {L"Recorded video", L"Recorded audio", L"Failing video"};
    const LONG carries[] = {Vegas::CarriesVideo | Vegas::CarriesAudio, Vegas::CarriesAudio,
                            Vegas::CarriesVideo | Vegas::CarriesAudio};
    for (LONG i = 0; i < 3; ++i) {
        Vegas::RenderTemplateInfo info{};
        CHECK_EQ(renderClass->GetTemplateInfo(i, &info), S_OK);
        CHECK(std::wstring(info.name) == names[i]);
        CHECK_EQ(info.carries, carries[i]);
    }
    // The file type is that of the selected template, so one has to be selected first.
    CHECK_EQ(renderClass->SelectTemplate(0), S_OK);
    wchar_t name[64] = {};
    wchar_t extension[8] = {};
    CHECK_EQ(renderClass->GetFileType(name, 64, extension, 8), S_OK);
    CHECK(std::wstring(name) == L"Quorvex Pro for VEGAS Pro");
    CHECK(std::wstring(extension) == L"mp4");
}

// Expects exact totals, so it must run before any other test that renders. Both tracks last two
// seconds: 50 frames at 25 a second and 96000 samples at 48000.
void renders(Vegas::IRenderFileClass* renderClass, const Core& core) {
    const Vegas::RenderVideoFormat video{
        64, 36, 25, 1, 1, 1, LONG(Vegas::FieldOrder::Progressive), LONG(Vegas::PixelLayout::Bgra8BottomUp),
        50};
    const Vegas::RenderAudioFormat audio{48000, 2, LONG(Vegas::SampleLayout::Float32Interleaved), 96000};
    CHECK_EQ(renderClass->SelectTemplate(0), S_OK);
    TimelineHost host(video, audio);
    CHECK_EQ(renderClass->Render(L"C:\\renders\\timeline.mp4", &video, &audio, &host), S_OK);
    CHECK(host.messages.empty());
    CHECK_EQ(core("export|dimension1=VEGAS Pro|dimension2=VEGAS Pro 1.2.3.4"), 1);
    CHECK_EQ(core("setScene|Recorded video"), 1);
    CHECK_EQ(
        core(
            "open|Recorded video|C:\\renders\\timeline.mp4|video 64x36 bgra 1/25 1:1 progressive|audio 48000 "
            "flt stereo 2"),
        1);
    CHECK_EQ(core("writeVideo"), 50);
    // 64 x 36 pixels of 4 bytes are 9216 bytes a frame, 460800 for all 50: the core gets whole
    // frames without padding.
    CHECK_EQ(core("videoBytes"), 50LL * 64 * 36 * 4);
    CHECK_EQ(core("audioBytes"), 96000LL * 2 * 4);
    CHECK_EQ(core("close|true"), 1);
    CHECK_EQ(core("close|false"), 0);
    CHECK_EQ(core.errors(), 0);

    // Cancelled after one second: the core is told to drop what it wrote.
    TimelineHost cancelling(video, audio);
    // In microseconds. At 25 frames a second the first second holds 25 frames, which is the number
    // checked below.
    cancelling.cancelAt = 1000000;
    CHECK_EQ(renderClass->Render(L"C:\\renders\\cancelled.mp4", &video, &audio, &cancelling), E_ABORT);
    // The user asked for the cancel, so it is reported through E_ABORT alone, without a box.
    CHECK(cancelling.messages.empty());
    CHECK_EQ(cancelling.framesAsked, 25);
    CHECK_EQ(core("close|false"), 1);

    // The core refuses frame 3: the host's box names the error and the log folder, and the session is
    // dropped.
    CHECK_EQ(renderClass->SelectTemplate(2), S_OK);
    TimelineHost failing(video, audio);
    CHECK_EQ(renderClass->Render(L"C:\\renders\\failing.mp4", &video, &audio, &failing), E_FAIL);
    CHECK_EQ(failing.messages.size(), std::size_t(1));
    if (!failing.messages.empty()) {
        const std::u16string& text = failing.messages[0].text;
        CHECK(failing.messages[0].title == u"Quorvex Pro for VEGAS Pro");
        CHECK(text.find(u"(error -5)") != std::u16string::npos);
        CHECK(text.find(u"QuorvexPro\\logs") != std::u16string::npos);
    }
    // A running total: one from the cancelled render and one from this failure.
    CHECK_EQ(core("close|false"), 2);

    // Audio only: the host's video is not asked for, and the core gets one audio track.
    CHECK_EQ(renderClass->SelectTemplate(1), S_OK);
    // The host still offers both formats here; it is the selected template that leaves the video
    // out.
    TimelineHost audioOnly(video, audio);
    CHECK_EQ(renderClass->Render(L"C:\\renders\\audio.m4a", &video, &audio, &audioOnly), S_OK);
    CHECK_EQ(audioOnly.framesAsked, 0);
    CHECK_EQ(core("open|Recorded audio|C:\\renders\\audio.m4a|audio 48000 flt stereo 2"), 1);
    // The total of four renders: two full ones of 96000 samples, one second (48000) from the
    // cancelled one, and three frames' worth (1920 each) from the failing one. At 8 bytes a sample
    // pair that makes 1966080.
    CHECK_EQ(core("audioBytes"), 2 * 96000LL * 2 * 4 + 48000LL * 2 * 4 + 3 * 48000LL * 2 * 4 / 25);
    CHECK_EQ(core("close|true"), 2);
    CHECK_EQ(core.errors(), 0);
}

void staleTemplate(GetClassObject getClassObject, const Core& core) {
    auto* fromProject = createRenderClass(getClassObject);
    CHECK(fromProject != nullptr);
    if (!fromProject) {
        return;
    }
    // Settings as a project would have kept them. The scene's name is plain text here.
    const std::string stored = "QuorvexPro.VEGAS;v=1;scene=Deleted scene";
    // Accepting the data succeeds even though the scene is gone. Only Render reports it, so a
    // project with such a template can still be opened.
    CHECK_EQ(fromProject->SetTemplateData(reinterpret_cast<const BYTE*>(stored.data()), LONG(stored.size())),
             S_OK);
    const Vegas::RenderVideoFormat video{64, 36, 25, 1, 1, 1, 0, 0, 5};
    const Vegas::RenderAudioFormat audio{48000, 2, 0, 9600};
    TimelineHost host(video, audio);
    // Earlier renders have opened files too, so only the difference counts.
    const long long opened = core.countPrefix("open|");
    CHECK_EQ(fromProject->Render(L"C:\\renders\\stale.mp4", &video, &audio, &host), E_FAIL);
    CHECK_EQ(host.messages.size(), std::size_t(1));
    CHECK(!host.messages.empty() && host.messages[0].text.find(u"\"Deleted scene\"") != std::u16string::npos);
    CHECK_EQ(host.framesAsked, 0);
    CHECK_EQ(core.countPrefix("open|"), opened);
    fromProject->Release();
}

// Two objects with the first template selected, as two parts of a host would hold them.
struct TwoObjects {
    // Failures are only recorded here, so users must ask ready() before they touch the pointers.
    // The template list is fetched before one is selected.
    explicit TwoObjects(GetClassObject getClassObject)
        : rendering(createRenderClass(getClassObject))
        , other(createRenderClass(getClassObject)) {
        CHECK(rendering && other);
        LONG count = 0;
        for (auto* object : {rendering, other}) {
            CHECK(object && object->GetTemplateCount(&count) == S_OK && object->SelectTemplate(0) == S_OK);
        }
    }
    // Owns one reference to each object. Pass this type by reference, since a copy would release
    // both a second time.
    ~TwoObjects() {
        for (auto* object : {rendering, other}) {
            if (object) {
                object->Release();
            }
        }
    }
    bool ready() const { return rendering && other; }
    Vegas::IRenderFileClass* rendering;
    Vegas::IRenderFileClass* other;
};

// Only stores what the calls gave; the tests judge it once the render is over. The counts start at
// -1, so a listing that never happened cannot pass for one that found three templates.
struct CallsBack {
    LONG sameObjectCount = -1;
    LONG otherObjectCount = -1;
    // In reentryFromProgress a render that was never tried would leave S_OK here and miss the
    // E_FAIL expected there.
    HRESULT secondRender = S_OK;
    std::size_t secondRenderBoxes = 0;

    void list(TwoObjects& objects) {
        objects.rendering->GetTemplateCount(&sameObjectCount);
        objects.other->GetTemplateCount(&otherObjectCount);
    }
    void renderSecond(TwoObjects& objects, const wchar_t* secondPath) {
        // Has a host of its own, so its boxes are not mixed with those of the outer render.
        TimelineHost second(ShortVideo, ShortAudio);
        secondRender = objects.other->Render(secondPath, &ShortVideo, &ShortAudio, &second);
        secondRenderBoxes = second.messages.size();
    }
    void checkLists() const {
        CHECK_EQ(sameObjectCount, 3);
        CHECK_EQ(otherObjectCount, 3);
    }
};

void reentryFromProgress(GetClassObject getClassObject, const Core& core) {
    TwoObjects objects(getClassObject);
    if (!objects.ready()) {
        return;
    }
    TimelineHost host(ShortVideo, ShortAudio);
    CallsBack calls;
    host.onProgress = [&] {
        // Acts on the second call only, when the outer render is well under way, so the nested
        // calls are made once.
        if (host.progressCalls == 2) {
            calls.list(objects);
            calls.renderSecond(objects, L"C:\\renders\\nested.mp4");
        }
    };
    HRESULT rendered = E_FAIL;
    // If the plug-in held a lock while calling Progress, these calls could wait for themselves
    // forever. The limit turns such a hang into a failed check.
    finishesWithin(HangLimit, "a render whose Progress calls the plug-in", [&] {
        rendered = objects.rendering->Render(L"C:\\renders\\reentered.mp4", &ShortVideo, &ShortAudio, &host);
    });
    CHECK_EQ(rendered, S_OK);
    CHECK(host.messages.empty());
    calls.checkLists();
    // One session at a time: a render re-entered from a callback is refused at once, with a box, and never
    // reaches the core.
    CHECK_EQ(calls.secondRender, E_FAIL);
    CHECK_EQ(calls.secondRenderBoxes, std::size_t(1));
    CHECK_EQ(core.countPrefix("open|Recorded video|C:\\renders\\nested.mp4"), 0);
    CHECK_EQ(core.countPrefix("open|Recorded video|C:\\renders\\reentered.mp4"), 1);
}

void listingDuringRender(GetClassObject getClassObject, const Core& core) {
    TwoObjects objects(getClassObject);
    if (!objects.ready()) {
        return;
    }
    TimelineHost host(ShortVideo, ShortAudio);
    std::promise<void> running;
    std::promise<void> listed;
    auto listedFuture = listed.get_future();
    // The render stays in its first Progress until the other thread has its list: a list that waited for the
    // render would never come.
    host.onProgress = [&] {
        // First call only: setting a promise twice throws. The wait has a limit, so the render
        // goes on even if the list never comes.
        if (host.progressCalls == 1) {
            running.set_value();
            listedFuture.wait_for(HangLimit);
        }
    };
    HRESULT rendered = E_FAIL;
    std::thread renderThread([&] {
        rendered = objects.rendering->Render(L"C:\\renders\\busy.mp4", &ShortVideo, &ShortAudio, &host);
    });
    // Bounded too: a render that fails before its first Progress never says it runs.
    CHECK(running.get_future().wait_for(HangLimit) == std::future_status::ready);
    CallsBack calls;
    // The render is still held in Progress here, so the list has to come back while a session is
    // open.
    finishesWithin(HangLimit, "listing templates during a render", [&] { calls.list(objects); });
    // A render from another thread waits for its turn, then renders.
    std::thread secondThread([&] { calls.renderSecond(objects, L"C:\\renders\\second.mp4"); });
    // Let go only after the second render's thread was started, so that it can find the first one
    // still running. Whichever gets there first, both must succeed.
    listed.set_value();
    // Both threads write to locals of this function, so they are joined before any result is read.
    renderThread.join();
    secondThread.join();
    CHECK_EQ(rendered, S_OK);
    calls.checkLists();
    CHECK_EQ(calls.secondRender, S_OK);
    CHECK_EQ(calls.secondRenderBoxes, std::size_t(0));
    CHECK_EQ(core.countPrefix("open|Recorded video|C:\\renders\\second.mp4"), 1);
}

// Counts no render can have must be refused before the host is asked for a frame or the core opens
// a file, with one box that names the number or the limit.
void refusedCounts(Vegas::IRenderFileClass* renderClass, const Core& core) {
    struct Case {
        LONGLONG frames;
        LONGLONG samples;
        const char16_t* text;
    };
    CHECK_EQ(renderClass->SelectTemplate(0), S_OK);
    // The last case is about length: LLONG_MAX frames at 25 a second are some 3.7e23 microseconds,
    // while a signed 64-bit count of microseconds ends at 9.2e18, about 292,000 years.
    for (const Case& c : {Case{0, 19200, u"0 frames"}, Case{-3, 19200, u"-3 frames"},
                          Case{10, -1, u"-1 samples"}, Case{LLONG_MAX, 19200, u"292,000 years"}}) {
        auto video = ShortVideo;
        video.frameCount = c.frames;
        auto audio = ShortAudio;
        audio.sampleCount = c.samples;
        TimelineHost host(video, audio);
        const long long opened = core.countPrefix("open|");
        CHECK_EQ(renderClass->Render(L"C:\\renders\\counts.mp4", &video, &audio, &host), E_FAIL);
        CHECK_EQ(host.messages.size(), std::size_t(1));
        CHECK(!host.messages.empty() && host.messages[0].text.find(c.text) != std::u16string::npos);
        CHECK_EQ(host.framesAsked, 0);
        CHECK_EQ(core.countPrefix("open|"), opened);
    }
}

void propertyPage(Vegas::IRenderFileClass* renderClass) {
    // Created without WS_VISIBLE: the page gets a real parent window, yet nothing appears on the
    // screen.
    HWND owner = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    CHECK(owner != nullptr);
    CHECK_EQ(renderClass->SelectTemplate(0), S_OK);
    HWND page = nullptr;
    CHECK_EQ(renderClass->CreatePropertyPage(owner, &page), S_OK);
    CHECK(page != nullptr && IsWindow(page));
    HWND list = GetDlgItem(page, 101);
    CHECK(list != nullptr);
    CHECK_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
    CHECK_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    CHECK(IsWindowEnabled(GetDlgItem(page, 103)));
    // The user picks the second scene, as the combo box would report it.
    SendMessageW(list, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL does not notify the parent, so the page learns of the choice only through this
    // message.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    CHECK_EQ(renderClass->ClosePropertyPage(TRUE), S_OK);
    CHECK(!IsWindow(page));
    wchar_t extension[8] = {};
    CHECK_EQ(renderClass->GetFileType(nullptr, 0, extension, 8), S_OK);
    // m4a belongs to the audio scene at index 1, so TRUE has made the page's choice the selected
    // template. The null name above shows that a caller may ask for the extension alone.
    CHECK(std::wstring(extension) == L"m4a");

    // Closed without applying: the choice is dropped.
    CHECK_EQ(renderClass->CreatePropertyPage(owner, &page), S_OK);
    list = GetDlgItem(page, 101);
    // Picks the video scene again. Had it been applied, the extension below would be mp4.
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    CHECK_EQ(renderClass->ClosePropertyPage(FALSE), S_OK);
    CHECK_EQ(renderClass->GetFileType(nullptr, 0, extension, 8), S_OK);
    CHECK(std::wstring(extension) == L"m4a");
    // No page is open any more, so there is nothing to close.
    CHECK_EQ(renderClass->ClosePropertyPage(TRUE), E_UNEXPECTED);
    DestroyWindow(owner);
}

// A killed render left a partial file whose lock went with it and its placeholder; a living one holds its
// partial open; the user's file looks partial. Only the first two go.
void killedRendersLeftovers(Vegas::IRenderFileClass* renderClass) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const auto folder = std::filesystem::path(temp) / L"orvanta renders \u00e9";
    // Clears what an interrupted earlier run may have left, which would upset the checks below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Both partial files carry this same owner, so their names do not tell the dead render from
    // the living one. Only the file held open does.
    const OutputFiles::Owner killed{4194305, OutputFiles::currentOwner().host};
    CHECK(!OutputFiles::createNew(folder / L"killed.mp4"));
    const auto killedPartial = OutputFiles::partialPath(folder / L"killed.mp4", killed);
    // The temporary stream is closed at the end of the statement, so nothing holds this file when
    // the render starts.
    std::ofstream(killedPartial, std::ios::binary) << "half a file";
    CHECK(!OutputFiles::createNew(folder / L"live.mp4"));
    const auto livePartial = OutputFiles::partialPath(folder / L"live.mp4", killed);
    OutputFiles::Identity identity;
    std::error_code error;
    // Kept open across the whole render below: this handle is what marks live.mp4 as still being
    // written.
    const int liveWriter = OutputFiles::openForWriting(livePartial, false, identity, error);
    CHECK(liveWriter >= 0);
    std::ofstream(folder / L"notes.mp4.partial", std::ios::binary) << "notes";
    CHECK_EQ(renderClass->SelectTemplate(0), S_OK);
    TimelineHost host(ShortVideo, ShortAudio);
    // Writes into the same folder, and starting there is what sets off the clearing. The path goes
    // through as UTF-16, accent included.
    CHECK_EQ(renderClass->Render((folder / L"next.mp4").c_str(), &ShortVideo, &ShortAudio, &host), S_OK);
    CHECK(!std::filesystem::exists(killedPartial) && !std::filesystem::exists(folder / L"killed.mp4"));
    CHECK(std::filesystem::exists(livePartial) && std::filesystem::exists(folder / L"live.mp4"));
    // Five bytes is the length of "notes": the user's file must be neither removed nor changed.
    CHECK_EQ(std::filesystem::file_size(folder / L"notes.mp4.partial"), std::uintmax_t(5));
    if (liveWriter >= 0) {
        // Closed before the folder is removed, since Windows does not normally delete a file that
        // is open, and this form of remove_all throws when it fails.
        OutputFiles::closeFile(liveWriter);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::printf("usage: vegas_render_host PLUGIN.dll RECORDING_CORE_HOME\n");
        return 2;
    }
    // Set before either module is loaded, so both see the recording home and the fixed log folder
    // from the start.
    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", argv[2]);
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\Test\\AppData\\Local");
    // The same module the plug-in loads: its counters are the ones the plug-in's calls reach.
    HMODULE coreModule = LoadLibraryW((std::wstring(argv[2]) + L"\\quorvexpro.dll").c_str());
    HMODULE plugin = LoadLibraryW(argv[1]);
    CHECK(coreModule != nullptr);
    CHECK(plugin != nullptr);
    if (!coreModule || !plugin) {
        return Check::finish();
    }
    Core core{
        reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(coreModule, "recordingCoreCount"))),
        reinterpret_cast<Count>(
            reinterpret_cast<void*>(GetProcAddress(coreModule, "recordingCoreCountPrefix")))};
    const auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(plugin, "DllGetClassObject")));
    CHECK(core.count && core.countPrefix && getClassObject);
    // Every test calls through these pointers without a check, so the run ends here if one is
    // missing.
    if (!core.count || !core.countPrefix || !getClassObject) {
        return Check::finish();
    }
    // Order matters for the first tests: this one needs a core that has not started, and renders
    // needs counters no other render has touched. The later ones compare before and after or look
    // for paths of their own.
    concurrentFirstRequests(getClassObject, core);
    auto* renderClass = createRenderClass(getClassObject);
    CHECK(renderClass != nullptr);
    if (renderClass) {
        templates(renderClass);
        renders(renderClass, core);
        staleTemplate(getClassObject, core);
        reentryFromProgress(getClassObject, core);
        listingDuringRender(getClassObject, core);
        refusedCounts(renderClass, core);
        killedRendersLeftovers(renderClass);
        propertyPage(renderClass);
        renderClass->Release();
    }
    return Check::finish();
}
